#include "playback/ds.h"

namespace zelvanor {

void DSPlay(DS& ds, MediaService& service, const std::string& path) {
  service.Start(path);
  ds.DSControl = &service;
}

bool DSIsFinished(DS& ds) {
  if (!ds.DSControl) return true;
  ds.DSCurPos = ds.DSControl->CurrentPosition();
  if (ds.DSCurPos == ds.DSLastPos) return true;
  ds.DSLastPos = ds.DSCurPos;
  return false;
}

void DSStop(DS& ds) {
  if (!ds.DSControl) return;
  MediaService* service = ds.DSControl;
  ds.DSControl = nullptr;
  service->Stop();
}

}  // namespace zelvanor
