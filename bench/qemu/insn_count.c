// A qemu-user TCG plug-in that counts the guest instructions executed, all
// threads together, and writes the total in decimal to a descriptor when
// the guest exits:  -plugin insn_count.so,fd=3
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

static void on_insn(unsigned int vcpu, void* data) {
  (void)vcpu;
  (void)data;
  // The guest's threads run in parallel.
  __atomic_fetch_add(&executed, 1, __ATOMIC_RELAXED);
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i)
    qemu_plugin_register_vcpu_insn_exec_cb(qemu_plugin_tb_get_insn(tb, i), on_insn,
                                           QEMU_PLUGIN_CB_NO_REGS, NULL);
}

static void on_guest_exit(qemu_plugin_id_t id, void* data) {
  (void)id;
  (void)data;
  dprintf(out_fd, "%llu\n", (unsigned long long)__atomic_load_n(&executed, __ATOMIC_RELAXED));
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                           int argc, char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "fd=", 3) != 0) {
      fprintf(stderr, "insn_count: unknown argument '%s' (fd=N)\n", argv[i]);
      return -1;
    }
    out_fd = atoi(argv[i] + 3);
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, on_guest_exit, NULL);
  return 0;
}
