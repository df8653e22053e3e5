#include "playback/ds.h"

namespace zelvanor {

void DSPlay(DS& ds, MediaService& service, const std::string& path) {
  service.Start(path);
  ds.DSMedia = &service;
}

bool DSIsFinished(DS& ds) {
  if (!ds.DSMedia) return true;
  ds.DSCurPos = ds.DSMedia->CurrentPosition();
  if (ds.DSCurPos == ds.DSLastPos) return true;
  ds.DSLastPos = ds.DSCurPos;
  return false;
}

void DSStop(DS& ds) {
  if (!ds.DSMedia) return;
  MediaService* service = ds.DSMedia;
  ds.DSMedia = nullptr;
  service->Stop();
}

}  // namespace zelvanor
