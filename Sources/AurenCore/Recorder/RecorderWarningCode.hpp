#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// What a recorder warning is about. The recorder also raises
// "systemAudioUnavailable", which has no named value; any code is kept as read.
struct RecorderWarningCode : OpenStringCode<RecorderWarningCode> {
    using OpenStringCode::OpenStringCode;
    static const RecorderWarningCode diskLow;
    static const RecorderWarningCode trackStalled;
    static const RecorderWarningCode resumedAfterSleep;
    static const RecorderWarningCode deviceChanged;
    static const RecorderWarningCode transcriptionBehind;
    static const RecorderWarningCode echoRisk;  // never raised by this recorder; the app hides it
    static const RecorderWarningCode audioUnavailable;
    static const RecorderWarningCode microphoneUnavailable;
    static const RecorderWarningCode audioDropped;
};

inline const RecorderWarningCode RecorderWarningCode::diskLow{"diskLow"};
inline const RecorderWarningCode RecorderWarningCode::trackStalled{"trackStalled"};
inline const RecorderWarningCode RecorderWarningCode::resumedAfterSleep{"resumedAfterSleep"};
inline const RecorderWarningCode RecorderWarningCode::deviceChanged{"deviceChanged"};
inline const RecorderWarningCode RecorderWarningCode::transcriptionBehind{"transcriptionBehind"};
inline const RecorderWarningCode RecorderWarningCode::echoRisk{"echoRisk"};
inline const RecorderWarningCode RecorderWarningCode::audioUnavailable{"audioUnavailable"};
inline const RecorderWarningCode RecorderWarningCode::microphoneUnavailable{"microphoneUnavailable"};
inline const RecorderWarningCode RecorderWarningCode::audioDropped{"audioDropped"};

}  // namespace auren
