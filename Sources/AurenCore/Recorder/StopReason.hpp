#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// Why a recording stopped. Reasons written by another version are kept.
struct StopReason : OpenStringCode<StopReason> {
    using OpenStringCode::OpenStringCode;
    static const StopReason requested;      // asked for, cancelled, or no other reason was set
    static const StopReason signal;         // the recorder received SIGINT or SIGTERM
    static const StopReason duration;       // the maximum duration was reached
    static const StopReason diskLow;        // free space fell below the recorder's limit
    static const StopReason sleepTimeout;   // the computer slept too long; the recording ends where sleep began
    static const StopReason captureFailed;  // audio stayed unavailable, or writing it failed
    static const StopReason startFailed;
    static const StopReason pauseTimeout;  // paused too long
    static const StopReason interrupted;   // the recorder died without writing its exit
};

inline const StopReason StopReason::requested{"requested"};
inline const StopReason StopReason::signal{"signal"};
inline const StopReason StopReason::duration{"duration"};
inline const StopReason StopReason::diskLow{"diskLow"};
inline const StopReason StopReason::sleepTimeout{"sleepTimeout"};
inline const StopReason StopReason::captureFailed{"captureFailed"};
inline const StopReason StopReason::startFailed{"startFailed"};
inline const StopReason StopReason::pauseTimeout{"pauseTimeout"};
inline const StopReason StopReason::interrupted{"interrupted"};

}  // namespace auren
