// Playback through DirectShow: a filter graph that RenderFile builds for the
// file, run, and its position read when asked.
#pragma once

#include <string>

#include "playback/ds.h"

struct IMediaControl;
struct IMediaEvent;
struct IMediaPosition;

namespace zelvanor {

class DShowMedia : public MediaService {
 public:
  // Initialises COM for this thread, once for the program's life. Throws
  // std::runtime_error when COM cannot be used.
  DShowMedia();
  ~DShowMedia() override;
  DShowMedia(const DShowMedia&) = delete;
  DShowMedia& operator=(const DShowMedia&) = delete;

  void Start(const std::string& path) override;
  double CurrentPosition() override;
  // IMediaPosition's Duration of the graph.
  double Duration() override;
  // True once the graph has sent EC_COMPLETE: every renderer has played out.
  bool Ended() override;
  void Stop() override;

 private:
  void Release();

  IMediaControl* DSControl = nullptr;    // the graph, through its control interface
  IMediaPosition* DSPosition = nullptr;  // the same graph, through its position interface
  IMediaEvent* events_ = nullptr;        // the same graph's notifications
  bool complete_ = false;
  std::string path_;
  bool comInitialised_ = false;
};

}  // namespace zelvanor
