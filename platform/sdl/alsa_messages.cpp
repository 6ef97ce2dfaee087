/*
 * Installs an empty ALSA error handler on construction and resets it on destruction, through one
 * library handle.
 */
#include "platform/sdl/alsa_messages.h"

#include <dlfcn.h>

namespace orvane {

namespace {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                              ...);
using SetErrorHandler = int (*)(ErrorHandler);

void dropMessage(const char*, int, const char*, int, const char*, ...) {}

// Null when the library or the symbol is absent; both callers then skip the call.
SetErrorHandler setter(void* library) {
  return library ? reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler")) : nullptr;
}

}  // namespace

AlsaMessagesMuted::AlsaMessagesMuted() : library_(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
  if (const SetErrorHandler set = setter(library_)) set(dropMessage);
}

AlsaMessagesMuted::~AlsaMessagesMuted() {
  // nullptr restores ALSA's own handler, which prints to stderr.
  if (const SetErrorHandler set = setter(library_)) set(nullptr);
  // Closed last, because the reset above calls into the library.
  if (library_) dlclose(library_);
}

}  // namespace orvane
