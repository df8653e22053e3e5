#include "playback/ds.h"

#include <chrono>

namespace zelvanor {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DSPlay(DS& ds, MediaService& service, const std::string& path) {
  service.Start(path);
  ds.DSMedia = &service;
  ds.DSLength = service.Duration();
  ds.DSLastMove = ds.DSClock();
}

bool DSIsFinished(DS& ds) {
  if (!ds.DSMedia) return true;
  ds.DSNow = ds.DSClock();
  ds.DSCurPos = ds.DSMedia->CurrentPosition();
  if (ds.DSCurPos >= ds.DSLength || ds.DSMedia->Ended()) return true;
  // Standing still before the end is a stall, not the end: the device may be
  // waiting for a sound server that will come back.
  if (ds.DSCurPos != ds.DSLastPos) {
    ds.DSLastPos = ds.DSCurPos;
    ds.DSLastMove = ds.DSNow;
  } else if (ds.DSNow - ds.DSLastMove >= kStallSeconds) {
    throw ds.DSMedia->DeviceLost();
  }
  return false;
}

void DSStop(DS& ds) {
  if (!ds.DSMedia) return;
  MediaService* service = ds.DSMedia;
  ds.DSMedia = nullptr;
  service->Stop();
}

}  // namespace zelvanor
