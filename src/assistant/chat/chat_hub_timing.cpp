/*
 * Keeps one timing record, built on first use, read by reference and overwritten in place.
 */
#include "assistant/chat/chat_hub_timing.h"

namespace {

ChatHubTiming& current()
{
    static ChatHubTiming timing;
    return timing;
}

}  // namespace

const ChatHubTiming& chatHubTiming()
{
    return current();
}

void overrideChatHubTiming(const ChatHubTiming& timing)
{
    current() = timing;
}
