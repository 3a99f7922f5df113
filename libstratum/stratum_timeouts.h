#ifndef MORAINE_LIBSTRATUM_STRATUM_TIMEOUTS_H
#define MORAINE_LIBSTRATUM_STRATUM_TIMEOUTS_H

#include <chrono>
#include <string>

// How long the pool client waits for each thing a pool must do before it takes
// the connection as dead. A miner runs unattended, so no wait is unbounded.
// The program uses the defaults; tests shorten them.
struct StratumTimeouts {
    using Delay = std::chrono::milliseconds;

    // After any failure, before the next connection attempt.
    static constexpr Delay kReconnectDelay = std::chrono::seconds(3);
    // A write that moves no byte for this long.
    static constexpr Delay kWrite = std::chrono::seconds(10);
    // One connection attempt to one address (a host that drops SYNs would
    // otherwise cost the kernel's time-out of about two minutes).
    static constexpr Delay kConnect = std::chrono::seconds(10);
    // The subscription reply and the authorisation reply, each counted from
    // its request.
    static constexpr Delay kHandshakeReply = std::chrono::seconds(10);
    // The reply to the oldest share still unanswered on the connection; real
    // pools answer within a second.
    static constexpr Delay kShareReply = std::chrono::seconds(60);

    Delay reconnectDelay = kReconnectDelay;
    Delay write = kWrite;
    Delay connect = kConnect;
    Delay handshakeReply = kHandshakeReply;
    Delay shareReply = kShareReply;
};

// TCP keepalive on the pool socket, so that a host gone without FIN or RST (a
// NAT that forgot the flow, a machine that lost power) is noticed within about
// idle + interval x probes (90 s) even while no share awaits a reply.
struct StratumKeepalive {
    static constexpr int kIdleSeconds = 60;
    static constexpr int kIntervalSeconds = 10;
    static constexpr int kProbes = 3;
};

namespace stratum_text {
// A delay as the log shows it: whole seconds as "10 s", else "250 ms".
std::string describeDelay(StratumTimeouts::Delay delay);
}  // namespace stratum_text

#endif
