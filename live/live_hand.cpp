#include "live/live_hand.h"

namespace zelvanor {

// A placeholder until the hand is built: it plays nothing.
LiveHand::LiveHand(LiveSettings settings) : settings_(settings) {}
void LiveHand::Settings(LiveSettings settings) { settings_ = settings; }
void LiveHand::At(int64_t, std::span<const LiveEvent>, LiveRecordsAt& out) { out.count = 0; }
int64_t LiveHand::NextDue() const { return INT64_MAX; }
void LiveHand::Reset() {}

}  // namespace zelvanor
