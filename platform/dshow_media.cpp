#include "platform/dshow_media.h"

#include <dshow.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "os/win32_text.h"

namespace zelvanor {
namespace {

// The filter graph manager, FilgraphManager in DirectShow's type library
// (mingw-w64 calls it CLSID_FilterGraph): E436EBB3-524F-11CE-9F53-0020AF0BA770.
const CLSID& kFilgraphManager = CLSID_FilterGraph;

// What RenderFile answers when the graph has no way to the sound card.
bool NoSoundDevice(HRESULT hr) {
  return hr == VFW_E_CANNOT_RENDER || hr == VFW_E_NO_AUDIO_HARDWARE ||
         hr == VFW_S_AUDIO_NOT_RENDERED || hr == VFW_S_PARTIAL_RENDER;
}

std::string Describe(HRESULT hr) {
  std::string text;
  if (NoSoundDevice(hr)) {
    text = "no sound device could play it";
  } else if (hr == VFW_E_UNKNOWN_FILE_TYPE || hr == VFW_E_UNSUPPORTED_STREAM ||
             hr == VFW_E_INVALID_FILE_FORMAT) {
    text = "it is not a sound file DirectShow can play";
  } else if (hr == REGDB_E_CLASSNOTREG) {
    text = "DirectShow is not installed";
  } else {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (n > 0) text.assign(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
      text.pop_back();
    }
    if (text.empty()) text = "DirectShow failed";
  }
  char code[32];
  std::snprintf(code, sizeof code, " (HRESULT 0x%08lX)", static_cast<unsigned long>(hr));
  return text + code;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, HRESULT hr) {
  const std::string message = what + " " + path + ": " + Describe(hr);
  if (NoSoundDevice(hr)) throw NoAudioDevice(message);
  throw std::runtime_error(message);
}

// The path (UTF-8 inside the program) in the form RenderFile takes.
BSTR PathString(const std::string& path) {
  const std::wstring wide = Utf16(path);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

DShowMedia::DShowMedia() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) {
    comInitialised_ = true;
  } else if (hr != RPC_E_CHANGED_MODE) {  // already usable in the other mode
    throw std::runtime_error("cannot initialise COM for playback: " + Describe(hr));
  }
}

DShowMedia::~DShowMedia() {
  if (DSControl) DSControl->Stop();
  Release();
  if (comInitialised_) CoUninitialize();
}

void DShowMedia::Release() {
  if (events_) events_->Release();
  events_ = nullptr;
  complete_ = false;
  if (DSPosition) DSPosition->Release();
  DSPosition = nullptr;
  if (DSControl) DSControl->Release();
  DSControl = nullptr;
}

void DShowMedia::Start(const std::string& path) {
  Stop();
  path_ = path;
  HRESULT hr = CoCreateInstance(kFilgraphManager, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaControl,
                                reinterpret_cast<void**>(&DSControl));
  if (FAILED(hr)) {
    DSControl = nullptr;
    Fail("cannot create a DirectShow filter graph to play", path, hr);
  }
  const BSTR name = PathString(path);
  hr = name ? DSControl->RenderFile(name) : E_OUTOFMEMORY;
  SysFreeString(name);
  // A partial graph would run in silence: without its sound it is no success.
  if (FAILED(hr) || hr == VFW_S_AUDIO_NOT_RENDERED || hr == VFW_S_PARTIAL_RENDER) {
    Release();
    Fail("cannot play", path, hr);
  }
  hr = DSControl->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&DSPosition));
  if (FAILED(hr)) {
    DSPosition = nullptr;
    Release();
    Fail("cannot follow the playback position of", path, hr);
  }
  // Without notifications the end is still found by the position.
  if (FAILED(DSControl->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_)))) {
    events_ = nullptr;
  }
  hr = DSControl->Run();  // S_FALSE: still starting, which is fine
  if (FAILED(hr)) {
    DSControl->Stop();
    Release();
    Fail("cannot start playing", path, hr);
  }
}

double DShowMedia::CurrentPosition() {
  if (!DSPosition) return 0;
  REFTIME position = 0;
  const HRESULT hr = DSPosition->get_CurrentPosition(&position);
  if (FAILED(hr)) Fail("cannot read the playback position of", path_, hr);
  return position;
}

double DShowMedia::Duration() {
  if (!DSPosition) return 0;
  REFTIME length = 0;
  const HRESULT hr = DSPosition->get_Duration(&length);
  if (FAILED(hr)) Fail("cannot read the length of", path_, hr);
  return length;
}

bool DShowMedia::Ended() {
  // Takes every waiting notification without blocking; EC_COMPLETE stays.
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (events_ && !complete_ && events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_COMPLETE) complete_ = true;
    events_->FreeEventParams(code, p1, p2);
  }
  return complete_;
}

void DShowMedia::Stop() {
  if (!DSControl) return;
  const HRESULT hr = DSControl->Stop();
  Release();  // the graph lets go of the file even when Stop failed
  if (FAILED(hr)) Fail("cannot stop playing", path_, hr);
}

}  // namespace zelvanor
