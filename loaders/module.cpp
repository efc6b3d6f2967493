#include "loaders/module.h"

#include <dlfcn.h>

void close_module(void* library) {
  if (library != nullptr) dlclose(library);
}
