// The files a run creates on its way to a result (the temporary WAV file, the
// hidden sibling an output is written to) are listed here from the moment
// they exist until they are deleted or renamed into place, so that an abrupt
// end (a second Ctrl-C, a closed terminal or console) still removes them.
// The file services (os/files.h) keep the list; the stop handlers empty it.
#pragma once

#include <string>

namespace zelvanor {

// Lists a file this process has just created. A handful fit at a time (a run
// makes one); a path too long to list is left out.
void TrackCreatedFile(const std::string& path);
// Takes a file off the list once it is gone or in place.
void ForgetCreatedFile(const std::string& path);
// Deletes every listed file. Async-signal-safe on POSIX; on Windows it runs
// on the console's own thread.
void RemoveCreatedFiles() noexcept;

}  // namespace zelvanor
