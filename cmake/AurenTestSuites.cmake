# CTest runs a test executable one GoogleTest suite at a time: an entry
# "<label>:<Suite>" runs `<executable> --gtest_filter=<Suite>.*`, labelled
# <label> and stopped once it makes no progress (below). A process per suite
# instead of one per test keeps the cost of starting a large sanitized binary
# small, while CTest still runs the suites in parallel and a failing entry's
# output names each failing test ("[  FAILED  ] Suite.Test").
#
# The suites are listed after every link of the executable (into
# <executable>_suites.txt); CTest reads the list when it runs.

# Each entry runs under Tests/Tools/suite-watchdog, which stops it once it
# stops making progress, not after a fixed number of seconds: a machine that
# other work keeps busy makes a suite take longer in real time, not use more
# CPU. It is stopped when it and the processes it started have used less
# than half a second of CPU in the last AUREN_TEST_QUIET seconds (a hang),
# or more CPU in all than its work limit (a loop that never ends): its
# AUREN_TEST_TIMEOUT (or AUREN_SUITE_TIMEOUTS) seconds for each core its
# slots stand for, twice over. CTest's own time-out, ten times those
# seconds, is left only for a watchdog that fails itself.
# A suite of the tool's own runs (cli:RecordStart) takes about 90 s alone and
# more beside other suites on two cores.
set(AUREN_TEST_TIMEOUT 300 CACHE STRING "A test suite's work limit: it may use twice these seconds of CPU for each core it takes")
set(AUREN_TEST_QUIET 300 CACHE STRING "Seconds a test suite may go using almost no CPU before it is stopped")

# CTest runs with two slots per core (the Makefile's ctest -j is twice JOBS).
# A suite that computes takes both slots of its core: the default below. A
# suite that mostly waits (a sound server at real time, a child process, a
# timer) takes one, so that a computing suite runs beside it instead of a core
# standing idle: on two cores a run of the debug suites spends about 250 s of
# its wall time in such waits. A suite that decodes a real model took two
# slots per thread it gives ggml while those threads spun as they waited for
# each other (two such suites side by side on two cores each took over five
# minutes instead of one); they now sleep after a short spin, and only the
# suites listed below keep more. Measured as user+system time beside wall time. A
# suite of real models that keeps about one core busy takes two slots like any
# other computing suite: alone on two cores, SegmentationRealModel,
# SessionSummarizeRealModel and OnDeviceSummaryRealModel used 1.1, 1.0 and 0.8
# of them, and beside another computing suite each took at most a tenth longer
# (the one beside it no longer at all), where with four slots each held both
# cores at the end of the run.
set(AUREN_DEFAULT_SUITE_SLOTS 2)
# Labels whose suites take other slots unless listed below, as
# <label>=<slots>: the app's suites drive the built app or its widgets on
# the shared display and mostly wait for its events; on two pinned cores,
# its 284 suites of two slots used 217 s of CPU in 814 s of wall time (a
# quarter of a core each; the display server's own CPU, not theirs, beside
# them), so that two of them held a core each while both stood nearly idle.
set(AUREN_LABEL_SUITE_SLOTS app=1)
set(AUREN_SUITE_SLOTS
    # the app's suites that compute: the built app reading a list of
    # readings aloud, and final transcripts on whisper-tiny (10-11 s of CPU
    # in 10-11 s alone on two cores)
    MurmelProcessReadingList=2 MurmelSettingsFinalTranscripts=2
    # mostly waiting
    AudioCapture=1 PulseRecordStream=1 PulseSystemAudioStream=1 PulseMicrophoneEngine=1 RecordStart=1
    RecordStartOutput=1 RecordStartScreen=1 CrashRecovery=1 HoldToTalkTyping=1 FolderLoss=1 SessionDelete=1
    SessionDeletion=1 SessionEchoAnalyze=1 SessionDeepTranscribe=1 RecordingWorkflow=1 StatusWriter=1
    SessionSummarizeCommandRun=1 IndependentMeetingCapture=1 LiveDictationDependencies=1 SpeakerEditorSave=1
    SessionWordEdit=1 SessionArchive=1 ForgetResume=1 HistoryAudioPlayerSound=1 HistoryPaneSound=1
    # a reading played on a private sound server in real time
    ReadingSoundServer=1
    # a meeting recorded in real time, then transcribed on the tiny model: 7.7 s
    # of user+system time in 26 s alone on two cores
    FinalTranscript=1
    # real models decoding on two threads: 1.4 to 1.9 cores busy alone on two
    # (MeetingSummaryQualityRealModel: SmolLM2-1.7B and whisper-base on two
    # each, one after the other). Their threads no longer spin while they
    # wait, and what they read does not change with the threads they get, so
    # those whose answers have no time limit take two slots: with four, on
    # two cores each waited for every slot to be free and they ran one after
    # another at the end of the run (about 650 s at 1.1 to 1.9 cores busy).
    # The on-device dictation's requests keep their product's time limits.
    # The longest of them, the summaries' quality on SmolLM2-1.7B (about 700
    # CPU-s), takes one slot, so that it starts at once: CTest starts the
    # display's fixtures first, and the app's suites of one slot then take
    # each slot that frees, so that a suite of two found two free only once
    # those were done (on two cores, 570 s into the debug tests).
    WhisperRealModel=2 WhisperFinalTranscriptRealModel=2 WhisperMeetingRealModel=2 LiveWhisperRealModel=2 MeetingSummaryQualityRealModel=1
    DictationOnDeviceRealModel=4
    # SmolLM2-360M and 135M decoding on one thread
    MeetingSummaryGuardsRealModel=2
    # the local model's set-up timing and a summary on SmolLM2-1.7B, the tool
    # kept to two cores (the speed measured at set-up gives the summary's
    # requests their time limits, so it keeps both cores to itself)
    LocalModelSetupRealModel=4
    # the Tidy Up model installed from a file and a tidy-up on SmolLM2-1.7B,
    # the tool kept to two cores
    AppTidyRealModel=4
    # the built app's summary of a meeting on SmolLM2-360M installed from a
    # file, the tool kept to two cores
    MeetingSummaryProcess=4
    # Whisper tiny on four threads kept to four cores, alone and beside busy
    # loops on three of them, its CPU time measured: on two slots, with the
    # whole suite running beside it, its case of threads set by hand read
    # 1.7 and 2.0 times its CPU time alone (1.2-1.4 with nothing else
    # running)
    BusyNeighbourRealModel=8
    # a 2.5-minute meeting recorded twice in real time on two cores with its
    # live transcript on whisper-tiny, the second time beside a busy loop on
    # each of them: half of its 300 s waits (20 to 30 s of CPU in 150 s), and
    # the other half's loops are meant to share their cores with whatever
    # else runs
    LiveWhisperBesideBusyLoops=1)

# Suites that start first, longest first: without the cost data of an earlier
# run (a clean clone), CTest would otherwise start them in the order listed and
# a long one left to the end would hold one slot while the others stand idle.
set(AUREN_LONG_SUITES MeetingSummaryQualityRealModel=860 LocalModelSetupRealModel=380 MeetingSummaryGuardsRealModel=120 WhisperFinalTranscriptRealModel=230 WhisperMeetingRealModel=210 AudioCapture=56 DictationOnDeviceRealModel=50 RecordStart=48
    WordFixRealModel=39 LiveWhisperRealModel=28 MeetingSummarizerRealModel=27 FinalTranscript=26
    GgmlDiarizationEngineTest=26 PocketsphinxAnalyzer=25 WhisperRealModel=60 CrashRecovery=17 PublishedEmbedding=15
    SegmentationRealModel=15 SessionSummarizeRealModel=15 TranscribeTest=15 PulseRecordStream=14 LiveHintStoreTest=14
    HoldToTalkTyping=15 RecordPauseResume=12 SessionRetranscribe=12 EchoCallTranscript=64 AppTidyRealModel=50
    LiveWhisperBesideBusyLoops=330)

# Suites whose work limit is more than AUREN_TEST_TIMEOUT, as
# <Suite>=<seconds>: the limit guards against a loop that never ends, and
# leaves room for the threads that spin while they wait (below), which burn
# more CPU beside other work. The figures were measured as real time.
# MeetingSummaryGuardsRealModel asks SmolLM2-360M and SmolLM2-135M, each
# loaded once on one thread, for six answers of 850 to 970 tokens of prompt:
# 9 to 31 s each, 116 s in all beside other work. The live
# Whisper and on-device dictation suites decode on threads that spin while
# they wait for each other: beside a CPU-bound process on every core, the live
# Whisper suite took 433 s and the dictation suite 554 s, against 28-40 s and
# 50-58 s on a quiet machine. The echo call's rebuild on the live engine and
# final transcript on whisper-tiny took 64 s alone and 136 s beside the
# meeting suites; the louder echo's on whisper-base 30 s alone and 90 s on
# four cores that busy loops held. LocalModelSetupRealModel sets SmolLM2-1.7B
# up from a file (the copy, its digest, the load check and the speed measured: 86 to 112 s)
# and runs one summary of about 1,100 prompt tokens in the tool on two cores:
# 137 to 357 s, as busy as those two cores are; 300 to 450 s in all.
# AppTidyRealModel sets the same model up as the Tidy Up model through the
# app's section and tidies one sentence in the tool on two cores: 59 to 74 s
# on a quiet machine, past 300 s on CI beside the other models suites.
# TidyRealModel tidies a dictated paragraph through `tidy --model-file` on the
# same model and two cores: 126 s on a quiet machine.
# MeetingSummaryQualityRealModel speaks four meetings (flite, espeak-ng) and
# transcribes their tracks with whisper-base on two threads (14.7 minutes of
# track, 144 s), then asks SmolLM2-1.7B, loaded once on two threads, for ten
# answers: three meetings of one request (830 to 1,100 prompt tokens, 146 to
# 321 answer tokens, 64 to 96 s each) and a ten-minute review through four
# parts, two condensings and its summary (4,800 prompt tokens and 1,270
# answer tokens in all, 434 s). Fitted over those requests, 1.7B read about
# 22 prompt tokens and wrote about 5.6 answer tokens a second: half of the
# time is the prompt's, half the answer's, and a load from the page cache
# takes seconds. 860 s in all on a busy machine. WhisperFinalTranscriptRealModel decodes 3.7
# minutes of speech twice on whisper-tiny (ours and whisper_full's): 230 s on
# CI beside the other models suites, which held WhisperRealModel past 300 s
# while the two were one suite. WhisperMeetingRealModel reads the planning
# meeting aloud (two tracks of 2.5 minutes as recorded, and one as imported)
# and transcribes it on whisper-tiny and whisper-base, ours and
# whisper_full's: 80 s and 130 s beside other work.
# MeetingRecoveryProcess waits up to 180 s for the app's notes itself, so
# that its report (the notes and the app's errors) prints before CTest's
# limit ends it. MeetingSummaryProcess installs SmolLM2-360M from a file
# (its digest, load check and speed) and waits for the built app's summary
# job on two cores, up to 20 minutes for the row's new title.
# LiveMeetingProcess records two meetings through the built app, each
# started, spoken to in real time, stopped and saved by its tool (25 s each
# on a quiet machine); its own waits for the start, the words, the save and
# the export add up to more than 300 s, so that a hang reports the app's
# notes before CTest's limit ends it. LiveMeetingFinalTranscript records one
# such meeting and FinalTranscriptProcess imports four; each then waits up to
# 10 minutes for the app's final transcripts on whisper-tiny (20 s and 30 s on
# a quiet machine), for the same reason; MurmelSettingsFinalTranscripts
# imports two and waits as long for one.
set(AUREN_SUITE_TIMEOUTS MeetingSummaryGuardsRealModel=600 LiveWhisperRealModel=1200 DictationOnDeviceRealModel=1200
    EchoCallTranscript=600 LouderEchoCallTranscript=600 LocalModelSetupRealModel=1200 AppTidyRealModel=1200 TidyRealModel=900 MeetingSummaryQualityRealModel=3600
    WhisperRealModel=900 WhisperFinalTranscriptRealModel=1200 WhisperMeetingRealModel=1200 MeetingRecoveryProcess=300 MeetingRenameProcess=300
    MeetingSummaryProcess=2400 LiveMeetingProcess=900 FinalTranscriptProcess=1800 LiveMeetingFinalTranscript=1800
    MurmelSettingsFinalTranscripts=1800)

# FinalTranscriptTurns imports a two-minute meeting and transcribes it again,
# then a paused call, on whisper-tiny and on whisper-base: 4 minutes on two
# quiet cores, 10 beside a busy loop on every core.
list(APPEND AUREN_SUITE_TIMEOUTS FinalTranscriptTurns=900)

# LiveWhisperBesideBusyLoops plays its meeting twice in real time (5 minutes)
# with two busy loops through the second: about 400 s of CPU in all.
list(APPEND AUREN_SUITE_TIMEOUTS LiveWhisperBesideBusyLoops=900)

# Suites that measure the timing of real audio on a sound server run alone:
# beside other suites on a small machine their buffers arrive late (the
# review player's sound, played at 1.5x, came out 70 ms long). The
# dictation preview's clicks and focus checks and the click on the app's tray
# icon on the shared X display run alone too: another suite's window under
# the pointer takes the click (the tray menu then never opens). The Meetings
# list's hover and its stored pictures move the display's one pointer (and
# the hover activates its windows); a
# meeting row's rename editor clicks and takes the keyboard focus, and so do
# the list's clicks on a title, which rename only in the active window; the built
# app's setup assistant is raised and clicked through its pages; the review's
# key window, surface and playback keys wait for their window to be the
# active one (the keyboard focus is only the active window's), which a
# window another suite activates meanwhile takes away, and so does the
# review's word field, whose edit ends when its focus goes. Dictated text typed
# into a window of the shared display needs that window to keep the keyboard
# focus, and keys held down on a display are held for every suite on it.
# The review window's stored picture is taken with no other suite's window
# on the display: beside them its selected row, its time and its menu
# buttons once came out drawn otherwise (3,521 pixels), while alone it
# matches.
# The live view's correction field preselects the phrase's words once it
# takes the keyboard focus, which only the active window gives, and the
# meeting it corrects is spoken in real time.
# The app's menu items are enabled by the active window and Escape closes
# it: a window another suite activates between a key and its check takes
# the key (a bare Escape once left the main window open on CI).
# The Meetings section's opening moves the display's one pointer off its
# rows before it takes its stored picture; beside other suites the pointer
# was twice still over a row 5 s later.
# The review's notices are clicked and its sheet answered with a key, as
# the review's pop-up is.
# The built app's pop-ups, tray menu, file dialogs and chord take keys and
# clicks meant for the window that has the keyboard focus, and a held chord
# is held for every suite on the display; so do its Settings, scrolled by
# the wheel and clicked, its Reading section, typed into and its seek bar
# clicked, its Meetings list (its tool tips shown by the pointer), the
# review's layout (the window resized and clicked) and a speaker named in
# the live view by keys.
set(AUREN_SERIAL_SUITES MurmelEscape MurmelReviewNotices MurmelSettings MurmelSettingsFinalTranscripts MurmelTray MurmelFirstLaunch MurmelFileDialogs MurmelReadAloud MurmelReading RecordPauseResume ReviewPlayerSound DictationOverlayShown MurmelProcess MurmelQuitRecording MeetingsPaneHover MeetingsPaneScreenshot MeetingsSection
    MeetingRowRename MeetingRenaming MeetingRenameEnd MeetingListClicks SetupAssistantApp MurmelProcessReadingList ReviewKeyWindow ReviewPlaybackKeys ReviewSurface TurnWordEditor
    TurnWordEditorScreenshot ReviewWindowScreenshot TurnListJoinKeys ReviewJoinsField DictationTyping HoldToTalkTyping MurmelDictation HeldKeysTypingTests
    MurmelCorrectionsProcess ReadAloudDesktop ReviewKeysFocus LiveMeetingProcess LiveMeetingPeople MurmelMeetingsList MurmelReviewLayout AppKeyboardMenus AppKeyboardEscape)

# A final transcript's CPU time beside busy loops against its CPU time alone
# is measured with nothing else running: in a whole run on twelve cores at
# 24 slots, with the suites of real models started at once beside it (the
# live Whisper suite's busy loops among them), its threads set by hand read
# 1.6 times their CPU time alone (1.2-1.4 alone).
list(APPEND AUREN_SERIAL_SUITES BusyNeighbourRealModel)

# Of those, the app's suites that only need the display to themselves take
# it in turn on a second display of their own (the executable's TAKE_IN_TURN
# properties, below) instead of running alone: a window, a pointer or held
# keys of another display's suite cannot reach them, and the suites that do
# not use their display run beside them. On two pinned cores the suites that
# ran alone held the machine for 292 s with 76 s of CPU. Those that measure
# real audio's timing still run alone.
set(AUREN_ALONE_SUITES ReviewPlayerSound)

# Suites that copy to the shared display's clipboard and read it back take it
# in turn: the clipboard is one for every client of the display, so a copy
# another suite makes in between replaces the text, and a copy stamped with an
# older event's time than the clipboard's last change is dropped by the server
# ("Cannot set X11 selection owner"), which the widgets' tests, driven without
# X events, stamp with the time of the last event their process read.
set(AUREN_CLIPBOARD_SUITES AppKeyboardMenus AppTidy CorrectionsPane DictationResultDelegate DictationResultKeeper HistoryPane
    MeetingListAccessibility MeetingListRowActions ReadingListFinished ReadingPane ReadingTextWindow ReviewExport)

# Suites that also carry a second label, as <Suite>=<label>: the summariser's
# run over the local model is a meeting test and a llama test.
set(AUREN_EXTRA_SUITE_LABELS MeetingSummarizerRealModel=llama)

# Suites of other programs that run a real model of the test model cache
# (cmake/AurenTestModels.cmake): they also carry the label models, need its
# fetch first and report themselves skipped as the models tests do without the
# cache.
set(AUREN_MODELS_SUITES FinalTranscript WhisperModelInstall EchoCallTranscript LouderEchoCallTranscript ImportedTwoVoices DictationFixRealModel AppTidyRealModel
    MeetingSummaryProcess LiveMeetingFinalTranscript FinalTranscriptProcess MurmelSettingsFinalTranscripts)

# The final transcript's turns: a two-voice import and a paused call, each on
# whisper-tiny and whisper-base.
list(APPEND AUREN_MODELS_SUITES FinalTranscriptTurns)

# A 2.5-minute meeting's live transcript on whisper-tiny, recorded quiet and
# beside busy loops.
list(APPEND AUREN_MODELS_SUITES LiveWhisperBesideBusyLoops)

# Entries that alone get an environment variable, as <label>:<Suite>=<NAME>=<value>:
# the app's web page reader runs real QtWebEngine pages in the app's test
# program, and Chromium inside QtWebEngine deletes some of its objects through
# a base of another type (libQt6WebEngineCore's own frames), which only that
# entry lets pass (beside the options every sanitized entry has, below).
set(AUREN_SUITE_ENVIRONMENT app:ReadingWebPages=ASAN_OPTIONS=intercept_tls_get_addr=0:new_delete_type_mismatch=0)

# auren_test_suites(<executable> <label> [ENVIRONMENT <NAME=value>...]
#                   [PROPERTIES <name> <value>...]
#                   [TAKE_IN_TURN <name> <value>...]): the entries also get the
# environment and the test properties given; the listed serial suites that
# need not run alone get the TAKE_IN_TURN properties instead of running alone
# (and none of the clipboard's lock).
function(auren_test_suites target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT;PROPERTIES;TAKE_IN_TURN")
  if(NOT TARGET suite-watchdog)
    # Plain and optimized: it starts before each of the suites' processes.
    add_executable(suite-watchdog "${PROJECT_SOURCE_DIR}/Tests/Tools/suite-watchdog.cpp")
    target_compile_options(suite-watchdog PRIVATE -O2 -fno-sanitize=all)
    target_link_options(suite-watchdog PRIVATE -fno-sanitize=all)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME tools:suite-watchdog
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/Tests/Tools/SuiteWatchdogTests.py" $<TARGET_FILE:suite-watchdog>)
    set_tests_properties(tools:suite-watchdog PROPERTIES LABELS tools TIMEOUT 300)
    add_test(NAME tools:beside-busy-loops
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/Tests/Tools/BesideBusyLoopsTests.py")
    set_tests_properties(tools:beside-busy-loops PROPERTIES LABELS tools TIMEOUT 300)
  endif()
  add_dependencies(${target} suite-watchdog)
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>" "-DOUTPUT=${suites_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/AurenListTestSuites.cmake"
    BYPRODUCTS "${suites_file}"
    VERBATIM)

  set(properties "LABELS ${label}")
  while(arg_PROPERTIES)
    list(POP_FRONT arg_PROPERTIES name value)
    string(APPEND properties " ${name} [==[${value}]==]")
  endwhile()
  set(in_turn "")
  while(arg_TAKE_IN_TURN)
    list(POP_FRONT arg_TAKE_IN_TURN name value)
    string(APPEND in_turn " ${name} [==[${value}]==]")
  endwhile()
  # In the entries' file: whether a listed serial suite takes its turn.
  if(in_turn)
    set(takes_turn "NOT serial_at EQUAL -1 AND alone_at EQUAL -1")
  else()
    set(takes_turn "0 EQUAL 1")
  endif()
  set(environment ${arg_ENVIRONMENT})
  if(AUREN_SANITIZE)
    # Leaks inside system libraries are not ours to fix (cmake/lsan-suppressions.txt).
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
    # The leak check at exit once in about a hundred runs beside busy loops
    # crashed its own tracer ("Tracer caught signal 11" in
    # ScanRangeForPointers) on a bogus record of the main thread's dynamic
    # TLS (libgnutls's block, as the runtime's interception of
    # __tls_get_addr keeps it), after every thread of ours had ended. The
    # dynamic loader allocates those blocks, and the check takes every
    # allocation of the loader as a root (its use_ld_allocations), so it
    # still scans them without the record.
    set(asan_options intercept_tls_get_addr=0)
    set(others)
    foreach(entry IN LISTS environment)
      if(entry MATCHES "^ASAN_OPTIONS=(.*)$")
        string(APPEND asan_options ":${CMAKE_MATCH_1}")
      else()
        list(APPEND others "${entry}")
      endif()
    endforeach()
    set(environment ${others} "ASAN_OPTIONS=${asan_options}")
  endif()
  if(environment)
    string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
  endif()
  set(default_slots ${AUREN_DEFAULT_SUITE_SLOTS})
  foreach(pair IN LISTS AUREN_LABEL_SUITE_SLOTS)
    if(pair MATCHES "^${label}=([0-9]+)$")
      set(default_slots ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${suites_file}]==])
  file(STRINGS [==[${suites_file}]==] suites)
  set(serial ${AUREN_SERIAL_SUITES})
  set(alone ${AUREN_ALONE_SUITES})
  set(clipboard ${AUREN_CLIPBOARD_SUITES})
  set(slots ${AUREN_SUITE_SLOTS})
  set(costs ${AUREN_LONG_SUITES})
  set(timeouts ${AUREN_SUITE_TIMEOUTS})
  set(extra_labels ${AUREN_EXTRA_SUITE_LABELS})
  set(modelled ${AUREN_MODELS_SUITES})
  set(suite_environment ${AUREN_SUITE_ENVIRONMENT})
  foreach(suite IN LISTS suites)
    set(suite_slots ${default_slots})
    foreach(pair IN LISTS slots)
      if(pair MATCHES \"^\${suite}=([0-9]+)$\")
        set(suite_slots \${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(suite_seconds ${AUREN_TEST_TIMEOUT})
    foreach(pair IN LISTS timeouts)
      if(pair MATCHES \"^\${suite}=([0-9]+)$\")
        set(suite_seconds \${CMAKE_MATCH_1})
      endif()
    endforeach()
    math(EXPR suite_work \"\${suite_seconds} * 2 * ((\${suite_slots} + 1) / 2)\")
    math(EXPR suite_backstop \"\${suite_seconds} * 10\")
    add_test(\"${label}:\${suite}\" [==[$<TARGET_FILE:suite-watchdog>]==] --quiet ${AUREN_TEST_QUIET}
      --work \${suite_work} -- [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${label}:\${suite}\" PROPERTIES ${properties})
    set_tests_properties(\"${label}:\${suite}\" PROPERTIES PROCESSORS \${suite_slots} TIMEOUT \${suite_backstop})
    foreach(pair IN LISTS costs)
      if(pair MATCHES \"^\${suite}=([0-9]+)$\")
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES COST \${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(FIND serial \"\${suite}\" serial_at)
    list(FIND alone \"\${suite}\" alone_at)
    if(${takes_turn})
      set_tests_properties(\"${label}:\${suite}\" PROPERTIES${in_turn})
    else()
      if(NOT serial_at EQUAL -1)
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES RUN_SERIAL TRUE)
      endif()
      list(FIND clipboard \"\${suite}\" at)
      if(NOT at EQUAL -1)
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES RESOURCE_LOCK ${label}-clipboard)
      endif()
    endif()
    foreach(pair IN LISTS extra_labels)
      string(REPLACE \"=\" \";\" pair_parts \"\${pair}\")
      list(GET pair_parts 0 pair_suite)
      list(GET pair_parts 1 pair_label)
      if(pair_suite STREQUAL suite)
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES LABELS \"${label};\${pair_label}\")
      endif()
    endforeach()
    foreach(pair IN LISTS suite_environment)
      if(pair MATCHES \"^${label}:\${suite}=([A-Za-z_]+)=(.*)$\")
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES
          ENVIRONMENT_MODIFICATION \"\${CMAKE_MATCH_1}=set:\${CMAKE_MATCH_2}\")
      endif()
    endforeach()
    list(FIND modelled \"\${suite}\" at)
    if(NOT at EQUAL -1 AND NOT \"${label}\" STREQUAL \"models\")
      set_tests_properties(\"${label}:\${suite}\" PROPERTIES LABELS \"${label};models\"
        FIXTURES_REQUIRED test-models SKIP_REGULAR_EXPRESSION \"The test models are not available here\")
    endif()
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
