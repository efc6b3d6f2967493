// A qemu-user TCG plug-in that counts the guest instructions executed, all
// threads together, and writes the total in decimal to a descriptor when
// the guest exits:  -plugin insn_count.so,fd=3[,from=entry]
// With from=entry, the count starts at the first instruction run in the main
// program's own text, its entry point: the dynamic loader and the
// libraries' constructors, which run before, are left out, for a
// program whose start-up there varies from run to run (a library that
// times a loop as it loads).
// Each instruction's callback runs before it executes, as the exec log of a
// -singlestep run logs each one-instruction block, so both count the same
// instructions, an instruction that faults included.
#define _POSIX_C_SOURCE 200809L  // dprintf

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qemu-plugin.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static uint64_t executed;
static int out_fd = 2;
static int from_entry;
static uint64_t entry_count;  // executed when the entry point first ran
static int entered;

static void on_insn(unsigned int vcpu, void* data) {
  (void)vcpu;
  (void)data;
  // The guest's threads run in parallel.
  __atomic_fetch_add(&executed, 1, __ATOMIC_RELAXED);
}

static void on_entry(unsigned int vcpu, void* data) {
  (void)vcpu;
  (void)data;
  if (!__atomic_exchange_n(&entered, 1, __ATOMIC_RELAXED))
    entry_count = __atomic_load_n(&executed, __ATOMIC_RELAXED);
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
    const uint64_t at = qemu_plugin_insn_vaddr(insn);
    if (from_entry && !entered && at >= qemu_plugin_start_code() && at < qemu_plugin_end_code())
      qemu_plugin_register_vcpu_insn_exec_cb(insn, on_entry, QEMU_PLUGIN_CB_NO_REGS, NULL);
    qemu_plugin_register_vcpu_insn_exec_cb(insn, on_insn, QEMU_PLUGIN_CB_NO_REGS, NULL);
  }
}

static void on_guest_exit(qemu_plugin_id_t id, void* data) {
  (void)id;
  (void)data;
  // A program that never reached its entry point has no count.
  if (from_entry && !entered) return;
  const uint64_t total = __atomic_load_n(&executed, __ATOMIC_RELAXED);
  dprintf(out_fd, "%llu\n", (unsigned long long)(total - (from_entry ? entry_count : 0)));
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                           int argc, char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "fd=", 3) == 0) {
      out_fd = atoi(argv[i] + 3);
    } else if (strcmp(argv[i], "from=entry") == 0) {
      from_entry = 1;
    } else {
      fprintf(stderr, "insn_count: unknown argument '%s' (fd=N, from=entry)\n", argv[i]);
      return -1;
    }
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, on_guest_exit, NULL);
  return 0;
}
