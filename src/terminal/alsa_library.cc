#include "terminal/alsa_library.h"

#include <dlfcn.h>

#include <type_traits>
#include <utility>

namespace vondalix {
namespace {

// The loader's last error, or `fallback` when it has none.
std::string LoaderError(const char* fallback) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the sound card is opened from one thread at a time.
  const char* error = dlerror();
  return error != nullptr ? error : fallback;
}

}  // namespace

std::variant<std::shared_ptr<const AlsaLibrary>, std::string> AlsaLibrary::Load(const char* name) {
  // Never unmapped, even once closed: what ALSA's configuration left behind stays readable
  // for a leak checker's report.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return LoaderError(name);
  std::shared_ptr<AlsaLibrary> library(new AlsaLibrary(handle));
  std::string missing;
  const auto find = [&](auto& call, const char* symbol) {
    // dlsym gives the function of that name as a pointer to void.
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(handle, symbol));
    if (call == nullptr && missing.empty()) missing = symbol;
  };
  find(library->configUpdateFreeGlobal, "snd_config_update_free_global");
  find(library->libErrorSetHandler, "snd_lib_error_set_handler");
  find(library->errorText, "snd_strerror");
  find(library->pcmOpen, "snd_pcm_open");
  find(library->pcmClose, "snd_pcm_close");
  find(library->pcmSetParams, "snd_pcm_set_params");
  find(library->pcmGetParams, "snd_pcm_get_params");
  find(library->pcmSwParamsMalloc, "snd_pcm_sw_params_malloc");
  find(library->pcmSwParamsFree, "snd_pcm_sw_params_free");
  find(library->pcmSwParamsCurrent, "snd_pcm_sw_params_current");
  find(library->pcmSwParamsSetStartThreshold, "snd_pcm_sw_params_set_start_threshold");
  find(library->pcmSwParams, "snd_pcm_sw_params");
  find(library->pcmPrepare, "snd_pcm_prepare");
  find(library->pcmDrop, "snd_pcm_drop");
  find(library->pcmAvailUpdate, "snd_pcm_avail_update");
  find(library->pcmWritei, "snd_pcm_writei");
  find(library->pcmRecover, "snd_pcm_recover");
  if (!missing.empty()) return std::string(name) + " has no " + missing;
  return std::shared_ptr<const AlsaLibrary>(std::move(library));
}

AlsaLibrary::~AlsaLibrary() { dlclose(handle_); }

}  // namespace vondalix
