#pragma once

// How long a chat-session binding may take and how often a running turn or goal is polled.
// The program uses the values below; tests shorten them through the seam.
struct ChatHubTiming {
    int connectTimeoutMs = 22000;
    int heartbeatMs = 5000;
};

const ChatHubTiming& chatHubTiming();

// Test seam: replaces the timing for hubs built from now on.
void overrideChatHubTiming(const ChatHubTiming& timing);
