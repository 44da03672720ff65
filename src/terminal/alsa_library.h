#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <string>
#include <variant>

namespace vondalix {

// ALSA's library, loaded at run time at the first use of the sound card rather than by the
// dynamic loader at every start: the program starts sooner, and runs, with the bell, where
// the library is not installed. Holds the few calls the sound card's output makes; the
// library stays loaded while any holder does.
class AlsaLibrary {
 public:
  // The library of that name (ALSA's own by default) with every call found, or the loader's
  // reason why not.
  static std::variant<std::shared_ptr<const AlsaLibrary>, std::string> Load(
      const char* name = "libasound.so.2");

  ~AlsaLibrary();
  AlsaLibrary(const AlsaLibrary&) = delete;
  AlsaLibrary& operator=(const AlsaLibrary&) = delete;

  decltype(&snd_config_update_free_global) configUpdateFreeGlobal = nullptr;
  decltype(&snd_lib_error_set_handler) libErrorSetHandler = nullptr;
  decltype(&snd_strerror) errorText = nullptr;
  decltype(&snd_pcm_open) pcmOpen = nullptr;
  decltype(&snd_pcm_close) pcmClose = nullptr;
  decltype(&snd_pcm_set_params) pcmSetParams = nullptr;
  decltype(&snd_pcm_get_params) pcmGetParams = nullptr;
  decltype(&snd_pcm_sw_params_malloc) pcmSwParamsMalloc = nullptr;
  decltype(&snd_pcm_sw_params_free) pcmSwParamsFree = nullptr;
  decltype(&snd_pcm_sw_params_current) pcmSwParamsCurrent = nullptr;
  decltype(&snd_pcm_sw_params_set_start_threshold) pcmSwParamsSetStartThreshold = nullptr;
  decltype(&snd_pcm_sw_params) pcmSwParams = nullptr;
  decltype(&snd_pcm_prepare) pcmPrepare = nullptr;
  decltype(&snd_pcm_drop) pcmDrop = nullptr;
  decltype(&snd_pcm_avail_update) pcmAvailUpdate = nullptr;
  decltype(&snd_pcm_writei) pcmWritei = nullptr;
  decltype(&snd_pcm_recover) pcmRecover = nullptr;

 private:
  explicit AlsaLibrary(void* handle) : handle_(handle) {}

  void* handle_;
};

}  // namespace vondalix
