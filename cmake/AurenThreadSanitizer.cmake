# The threaded tests under ThreadSanitizer, labelled "tsan", one CTest entry
# per suite: the concurrency kit (Tests/AurenCoreTests/Concurrency) with the
# jobs run side by side and the threads started beside their caller
# (Tests/AurenCoreTests/Base/SideBySideTests.cpp, ThreadBesideTests.cpp), the log
# lines handed to the process's sinks from many threads (ProcessLogSinkTests.cpp), the
# host environment's thread start (Tests/AurenCoreTests/Env/SystemEnvTests.cpp), the
# reading and the writing of a long record in parts (Tests/AurenCoreTests/JSON/
# JSONArrayPartsTests.cpp, JSONPartsWriterTests.cpp), the dictation seams with
# their spelling look-ups on a queue and joins from eight threads
# (Tests/AurenCoreTests/DictationText, the seams and the seam spelling) and the recorder's work queue
# (Tests/AurenMeetingTests/Live/Concurrency); a review's voice pass and sample
# sync on its voice cache (Tests/AurenMeetingTests/Workspace/Review); the meeting controller's relabels
# and naming offers (Tests/AurenMeetingTests/Workspace/Controller); the recorder's
# run loop, the live tracks and the independent capture relay; the PulseAudio
# capture streams against a private sound server; the hold-to-talk key's and
# the read-selection chord's reader threads on an X display of their own; the
# review player's feed (Tests/AurenAppModelTests/Review/PlaybackFeedTests.cpp); the app's Reading list
# (Tests/AurenAppModelTests/Reading: its writes, its controller, its
# deletions and its file checks), the natural-voice helpers' gate, handles and renderer
# (Tests/AurenAppModelTests/Reading/NaturalVoices) and
# the dictation's fix pipeline and its end (Tests/AurenAppModelTests/Dictation/Fixing).
#
# The modules are the ones CMakeLists.txt declares, compiled with
# -fsanitize=thread in this configuration; none is built for its own sake,
# only as far as these tests link it. Nothing else of the project (the tool,
# the other tests, the benchmarks) is built here.

enable_testing()
find_package(GTest REQUIRED)

foreach(module AurenCore AurenStorage AurenAudio AurenSpeakers AurenSpeech AurenMeetingSessionModel AurenMeetingRecording AurenMeetingPostProcessing AurenMeeting
               AurenSpelling AurenContent AurenContentWeb AurenContentMedia AurenWhisper AurenLlama AurenDictation AurenGgml AurenDiarization AurenPocket
               AurenSynthesis AurenAppModel AurenCLI AurenDesktop)
  if(TARGET ${module})
    set_target_properties(${module} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endforeach()

# The suppressions name functions, which a report has only once
# llvm-symbolizer has read the frames: the runtime's own search for it fails
# here ("invalid path to external symbolizer", on Debian's llvm-symbolizer
# link too), leaving every frame unnamed and every suppression unmatched, so
# the symbolizer is named by its path.
find_program(AUREN_LLVM_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer)
set(auren_tsan_symbolizer)
if(AUREN_LLVM_SYMBOLIZER)
  file(REAL_PATH "${AUREN_LLVM_SYMBOLIZER}" auren_tsan_symbolizer_path)
  set(auren_tsan_symbolizer ":external_symbolizer_path=${auren_tsan_symbolizer_path}")
endif()
set(auren_tsan_environment
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt${auren_tsan_symbolizer}")

# auren_tsan_tests(<target> LIBRARY <module> FOLDER <test folder> TESTS <glob>...
#                  [ENVIRONMENT <variable=value>...] [PROPERTIES <name> <value>...])
# A test executable of the test files matching the globs (relative to
# <test folder>, e.g. Tests/AurenMeetingTests), linked against <module>, with
# the folder's own support headers and the shared Tests/Support on its
# include path, as auren_tests gives a module's tests; its suites get the
# extra environment and test properties.
# Every thread-sanitized suite and the programs its tests start: what
# `make test` builds in this configuration, and nothing else.
add_custom_target(tsan-tests)

function(auren_tsan_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY;FOLDER" "TESTS;ENVIRONMENT;PROPERTIES")
  set(dir "${PROJECT_SOURCE_DIR}/${arg_FOLDER}")
  set(sources)
  foreach(pattern ${arg_TESTS})
    file(GLOB matched CONFIGURE_DEPENDS "${dir}/${pattern}")
    if(NOT matched)
      message(FATAL_ERROR "${target}: no test file matches ${arg_FOLDER}/${pattern}")
    endif()
    list(APPEND sources ${matched})
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARY} GTest::gtest GTest::gtest_main GTest::gmock)
  auren_test_precompiled_headers(${target})
  target_include_directories(${target} PRIVATE "${dir}" "${PROJECT_SOURCE_DIR}/Tests")
  auren_test_paths(${target} AUREN_TEST_HELPERS_DIR "${CMAKE_CURRENT_BINARY_DIR}"
    AUREN_TEST_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/Tests/Fixtures")
  auren_test_suites(${target} tsan ENVIRONMENT "${auren_tsan_environment}" ${arg_ENVIRONMENT}
    PROPERTIES ${arg_PROPERTIES})
  add_dependencies(tsan-tests ${target})
endfunction()

# The concurrency kit and the work queue (a header of AurenMeeting that needs
# nothing but the standard library). The interrupt tests start a small
# program that arms the handler.
add_executable(interrupt_probe "${PROJECT_SOURCE_DIR}/Tests/AurenCoreTests/Helpers/interrupt_probe.cpp")
target_link_libraries(interrupt_probe PRIVATE AurenCore)
auren_tsan_tests(AurenConcurrencyTests LIBRARY AurenCore FOLDER Tests
  TESTS AurenCoreTests/Concurrency/*.cpp AurenCoreTests/Base/SideBySideTests.cpp AurenCoreTests/Base/ThreadBesideTests.cpp
        AurenCoreTests/Base/ProcessLogSinkTests.cpp AurenCoreTests/Env/SystemEnvTests.cpp
        AurenCoreTests/JSON/JSONArrayPartsTests.cpp AurenCoreTests/JSON/JSONPartsWriterTests.cpp
        AurenCoreTests/DictationText/DictationSeamsTests.cpp AurenCoreTests/DictationText/SeamSpellingTests.cpp
        AurenMeetingTests/Live/Concurrency/*.cpp)
add_dependencies(AurenConcurrencyTests interrupt_probe)

# The recorder's run loop and its thread, its status heartbeat sent off its
# timer to a worker, its stop faulted at every step on its own threads, the
# live tracks, the independent
# capture and the replay of saved tracks with its limits on the shared timer,
# the echo check's windows searched beside the recording and the stop that
# ends that search before post-processing,
# the post-processing journal written from several threads, an import's audio
# read on a thread of its own and its progress reported from the replay's
# threads, speaker labelling's tracks rendered beside each other, and the
# languages stage's saved passes read side by side with its merged transcript
# encoded and its revision staged, and its candidates freed, beside the
# publication, the language merge's windows gathered, scored and cut out
# side by side, and the meeting controller, whose status reads, searches for a
# live recorder and waits for answers run on the worker pool and come back to
# its executor.
auren_tsan_tests(AurenMeetingTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Live/Recording/RecorderRunTests.cpp Live/Recording/RecorderQueueTests.cpp Live/Recording/StatusWriterTests.cpp
        Live/Recording/RecorderStopTests.cpp Finishing/PostProcessing/Echo/EchoDelayWindowCacheThreadsTests.cpp
        Live/Recording/RecorderStopPathSweepTests.cpp Live/LiveTracks/*.cpp
        Live/Capture/IndependentCaptureRelayTests.cpp Live/Capture/IndependentMeetingCaptureTests.cpp Live/Replay/*.cpp
        Finishing/PostProcessing/Common/ProcessingJournalTests.cpp Workspace/Sessions/SessionImporterTests.cpp
        Workspace/Sessions/SessionImporterSpeechTests.cpp
        Finishing/MeetingPostProcessor/MeetingPostProcessorSpeakersTests.cpp
        Finishing/PostProcessing/Languages/LanguageStageRunTests.cpp Finishing/PostProcessing/Languages/LanguageStageSavedPassReaderTests.cpp
        Finishing/PostProcessing/Languages/LanguageMergeSideBySideTests.cpp Workspace/Controller/MeetingControllerTests.cpp)

# The transcript files in exports/: rendered, written and flushed side by side,
# the document given back beside the writes, and the speaker session
# snapshot's reads beside each other. The busy-lock case holds the speaker
# lock from another process.
add_executable(file_lock_holder "${PROJECT_SOURCE_DIR}/Tests/AurenStorageTests/Helpers/file_lock_holder.cpp")
auren_tsan_tests(AurenExportsTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Finishing/Exports/SessionExportsWriteTests.cpp Finishing/Exports/SessionExportsTests.cpp
        Model/SessionModel/SpeakerSessionSnapshotTests.cpp)
add_dependencies(AurenExportsTsanTests file_lock_holder)
# The status writer's exit record under a speaker lock held by another process.
add_dependencies(AurenMeetingTsanTests file_lock_holder)

# The people names cache: callers on any thread, refreshes on its own queue.
auren_tsan_tests(AurenPeopleNamesTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/People/PeopleNamesTests.cpp)

# The voice extractor that runs the tool, stopped from another thread while
# it reads the tool's output.
auren_tsan_tests(AurenVoiceExtractorTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Finishing/VoiceSamples/SubprocessVoiceSampleExtractorTests.cpp)

# A review's voice pass, its extractor calls on worker threads, and then its
# voice-sample sync on other worker threads, served from the voice cache the
# pass filled.
auren_tsan_tests(AurenReviewVoicesTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/Review/Voices/ReviewSessionVoicePassTests.cpp Workspace/Review/Voices/ReviewSessionVoiceCacheTests.cpp)

# The meeting list's people and transcript-file caches: callers on any thread;
# and the catalog's rows read side by side.
auren_tsan_tests(AurenMeetingListCachesTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Finishing/Summary/MeetingListCachesThreadTests.cpp Workspace/Sessions/SessionCatalogReadsTests.cpp)

# A delete of several meetings at once: the run on the pumped main executor
# with each meeting's work on worker threads, and the real Trash with one
# meeting's lease held by another process.
auren_tsan_tests(AurenMeetingBulkRunTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/MeetingList/MeetingBulkRunTests.cpp Workspace/MeetingList/MeetingBulkRunTrashTests.cpp)
add_dependencies(AurenMeetingBulkRunTsanTests file_lock_holder)

# The summariser's requests raced against their time limit on worker
# threads, their errors carried out of the race: over the scripted model, and
# over the local model on llama.cpp, whose stopped calls end on its queue.
auren_tsan_tests(AurenSummarizerTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Finishing/Summary/MeetingSummarizerTests.cpp Finishing/Summary/MeetingSummarizerRealModelTests.cpp)
# The summary schedule's scans of one sessions folder at once, sharing the
# process-wide key cache.
auren_tsan_tests(AurenSummaryScheduleTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Finishing/Summary/MeetingSummaryScheduleThreadTests.cpp)
if(TARGET AurenLlama)
  target_link_libraries(AurenSummarizerTsanTests PRIVATE AurenLlama)
  auren_link_llama_headers(AurenSummarizerTsanTests)
endif()

# The review's latest-request loader, its work on the worker pool and its
# delivery on the main executor, the export scheduler's wait resumed
# from the timer, and the voice cache's passes beside the requests of the
# extractor that answers from it, on threads of their own; the session's
# work on the worker pool, stopped with the task that awaits it or left to
# run on; its word checks read on the pool and taken over on the main
# executor; its opening, which loads and reads on the pool and then starts
# its voice pass and owed sample sync on the main executor; an export file
# rendered on the pool once the queue has saved the edits before it; its
# queue's operations saving on the pool while the drain waits on the main
# executor; the corrections its close learns, read and written on the pool;
# its speaker and people changes, automatic merges and undos saved through
# the speaker editor on the pool while the queue waits on the main executor;
# its word-fix reverts published on the pool, their head step failed there,
# and reread on the main executor; its services' wall clock, read on the pool
# by the word changes it dates.
auren_tsan_tests(AurenReviewTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/Review/Session/LatestLoadTests.cpp Workspace/Review/Exports/ReviewExportSchedulerTests.cpp
        Workspace/Review/Voices/MeetingVoiceCacheTests.cpp Workspace/Review/Voices/CachedVoiceSampleExtractorTests.cpp
        Workspace/Review/Session/ReviewSessionOffloadTests.cpp Workspace/Review/WordEdits/ReviewSessionWordChecksTests.cpp
        Workspace/Review/Session/ReviewSessionOpeningTests.cpp Workspace/Review/Voices/ReviewSessionVoiceAnalysisTests.cpp
        Workspace/Review/Session/ReviewSessionRenderingTests.cpp Workspace/Review/Queue/ReviewQueueEngineOffloadTests.cpp
        Workspace/Review/Exports/ReviewSessionExportsTests.cpp Workspace/Review/Session/ReviewSessionSnapshotTests.cpp
        Workspace/Review/Saving/ReviewSessionFailuresTests.cpp Workspace/Review/WordEdits/ReviewSessionLearningTests.cpp
        Workspace/Review/Saving/ReviewSessionSavesTests.cpp Workspace/Review/Saving/ReviewSessionUndoBatchesTests.cpp
        Workspace/Review/WordEdits/ReviewSessionWordSavesTests.cpp Workspace/Review/WordEdits/ReviewSessionWordPublicationTests.cpp
        Workspace/Review/Queue/ReviewSessionRunnerThreadTests.cpp Workspace/Review/Queue/ReviewSessionRunnerWordTests.cpp
        Workspace/Review/Session/ReviewSessionClockTests.cpp)

# The background-job coordinator: its jobs' preparations on the worker pool
# beside the exits of its children, which the command runner reads back
# there, through the launch tests' probe program; the audio clean-up kind's
# listing on the worker pool and its checks on worker threads (its runs of
# the real tool stay in the meeting suite).
add_executable(launch_probe "${PROJECT_SOURCE_DIR}/Tests/AurenMeetingTests/Helpers/launch_probe.cpp")
target_link_libraries(launch_probe PRIVATE AurenMeeting)
auren_tsan_tests(AurenBackgroundJobsTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/BackgroundJobs/BackgroundJobCoordinatorThreadTests.cpp Workspace/BackgroundJobs/MeetingSummaryJobsThreadTests.cpp
        Workspace/BackgroundJobs/AudioCleanupJobsTests.cpp)
add_dependencies(AurenBackgroundJobsTsanTests launch_probe)

# The meeting controller after a meeting: its listings of the sessions folder
# and saved-label reads on the worker pool coming back to the main executor,
# the naming offer's refreshes overlapping there, and the automatic relabel's
# child, the probe program, reported by its watcher.
auren_tsan_tests(AurenMeetingControllerTsanTests LIBRARY AurenMeeting FOLDER Tests/AurenMeetingTests
  TESTS Workspace/Controller/MeetingControllerFollowUpTests.cpp)
add_dependencies(AurenMeetingControllerTsanTests launch_probe)

# The PulseAudio connection's queries answered on its loop's thread, the
# capture streams and the standby that keeps a paused recording's sources,
# each against a private sound server; the chunk writer with its chunks
# registered on a queue of their own.
auren_tsan_tests(AurenAudioTsanTests LIBRARY AurenAudio FOLDER Tests/AurenAudioTests
  TESTS Capture/PulseConnectionTests.cpp Capture/PulseMicrophoneEngineTests.cpp Capture/PulseRecordStreamTests.cpp
        Capture/PulseSystemAudioStreamTests.cpp Capture/PulseSourceStandbyTests.cpp
        Capture/SystemAudioListenerTests.cpp Recording/AudioChunkWriterTests.cpp)

# Model downloads against the loopback server's thread: the kit's transfers
# and the Whisper model's installs; files opened with libsndfile on several
# threads at once; staged writes prepared side by side, and the transcript
# save that flushes its files that way; the dictation history's store work
# on its serial queue; the Whisper transcriber's decodes side by side; the
# session journal's delayed flush on the worker pool.
auren_tsan_tests(AurenStorageTsanTests LIBRARY AurenStorage FOLDER Tests/AurenStorageTests
  TESTS Models/PinnedDownloadTests.cpp Files/SoundFileOpeningTests.cpp Files/StagedWriteTests.cpp
        UserStores/DictationHistoryServiceTests.cpp
        Session/SessionArchiveTranscriptsTests.cpp Session/EventJournalTests.cpp)
if(TARGET AurenWhisper)
  auren_tsan_tests(AurenWhisperTsanTests LIBRARY AurenWhisper FOLDER Tests/AurenWhisperTests
    TESTS WhisperModelsSetUpTests.cpp WhisperCppEngineTests.cpp)
  # The transcriber's batches on a pool of decoder states of the tiny model.
  if(TARGET whisper_cpu)
    target_link_libraries(AurenWhisperTsanTests PRIVATE whisper_cpu PkgConfig::SNDFILE)
    auren_test_paths(AurenWhisperTsanTests AUREN_SILERO_VAD_MODEL "${MurmelEngines_SILERO_VAD_MODEL}")
  endif()
endif()

# The local model's serial calls from many threads (the call queue alone,
# and over a tiny model on llama.cpp), and the Tidy Up model's installs
# against the loopback server's thread.
if(TARGET AurenLlama)
  auren_tsan_tests(AurenLlamaTsanTests LIBRARY AurenLlama FOLDER Tests/AurenLlamaTests
    TESTS Calls/LlamaCallQueueTests.cpp Tidy/QwenTidyTests.cpp Install/TidyModelInstallTests.cpp)
  if(TARGET llama_cpu)
    target_link_libraries(AurenLlamaTsanTests PRIVATE llama_cpu)
  endif()
endif()

# The dictation's local model from many threads: questions asked side by
# side on the one loaded model, and its load started on the worker pool by
# the prewarm while others wait for it; the dictation controller, whose
# capture and recognizer calls run on the worker pool while the recognizer's
# updates arrive from another thread, and its watchdog's timer; the rerun's
# pipeline, whose prewarm starts the model's load on the worker pool.
if(TARGET AurenDictation)
  auren_tsan_tests(AurenDictationTsanTests LIBRARY AurenDictation FOLDER Tests/AurenDictationTests
    TESTS OnDevice/OnDeviceFixTests.cpp Controller/DictationControllerTests.cpp Controller/DictationWatchdogTests.cpp
          Rerun/DictationRerunTests.cpp)
  if(TARGET llama_cpu)
    auren_link_llama_headers(AurenDictationTsanTests)
  endif()
endif()

# The speaker diarizer's shared model load on a thread of its own, with
# concurrent callers (the tracks they read are written by the renderer), the
# speaker models fetched from the loopback server's thread, and the voiceprint
# diarizer's detector threads (its scripted-detector cases), and the LSTM
# recurrence's custom kernel, whose two graph threads claim their directions
# from one counter.
if(TARGET AurenDiarization)
  auren_tsan_tests(AurenDiarizationTsanTests LIBRARY AurenDiarization FOLDER Tests/AurenDiarizationTests
    TESTS LocalDiarizerTests.cpp DiarizationModelsSetUpTests.cpp VoiceprintDiarizerTests.cpp
          Engine/SegmentationRecurrenceTests.cpp)
  # The voiceprint diarizer's real voice activity model runs on whisper.cpp.
  target_link_libraries(AurenDiarizationTsanTests PRIVATE AurenAudio AurenVoiceprintFixture whisper_cpu)
  auren_test_paths(AurenDiarizationTsanTests AUREN_SILERO_VAD_MODEL "${MurmelEngines_SILERO_VAD_MODEL}")
  if(TARGET silero_vad_model)
    add_dependencies(AurenDiarizationTsanTests silero_vad_model)
  endif()
endif()

# The echo analysis's blocks, fitted at once on its own small pool, its
# delay windows read on one thread while others correlate, and the
# transcript file's turns encoded in parts side by side.
auren_tsan_tests(AurenSpeakersTsanTests LIBRARY AurenSpeakers FOLDER Tests/AurenSpeakersTests
  TESTS Echo/EchoBlockPoolTests.cpp Echo/EchoAnalysisFramePowersTests.cpp Echo/EchoAnalysisDelayFitTests.cpp
  Export/JSONExportPartsTests.cpp)

# Live speech over Whisper: the analyzer's thread against scripted decoders
# and the tiny model on whisper.cpp, and the live model fetched from the
# loopback server's thread.
if(TARGET AurenSpeech)
  auren_tsan_tests(AurenSpeechTsanTests LIBRARY AurenSpeech FOLDER Tests/AurenSpeechTests
    TESTS Whisper/WhisperAnalyzerTests.cpp Whisper/WhisperCppWindowDecoderTests.cpp
          Whisper/WhisperSpeechModelsTests.cpp)
  if(TARGET whisper_cpu)
    target_link_libraries(AurenSpeechTsanTests PRIVATE whisper_cpu)
  endif()
endif()

# The natural voices' shared pack loads from concurrent first callers, and the
# engine log filter's reader thread.
if(TARGET AurenPocket)
  auren_tsan_tests(AurenPocketTsanTests LIBRARY AurenPocket FOLDER Tests/AurenPocketTests
    TESTS Synthesis/PackLoadsTests.cpp Log/EngineLogFilterTests.cpp)
endif()

# A reading's blocking file work run on the worker pool with its caller's
# overrides bound there, and a hash cancelled from the awaiting task; the
# one-shot rendezvous of the web pages' waits, with deliveries and a timer
# racing from threads of their own for one waiter; the readings' work queue
# on its main executor with the work's stop; a reading played while it is
# made: parts decoded on the worker pool, the player node rendered from
# another thread while buffers are scheduled, stopped and counted.
if(TARGET AurenContent)
  auren_tsan_tests(AurenContentTsanTests LIBRARY AurenContent FOLDER Tests/AurenContentTests
    TESTS ReadingFiles/OffMainTests.cpp Web/OneShotTests.cpp ReadingQueue/ReadingWorkQueueTests.cpp
          ReadingPlayback/EngineSegmentOutputTests.cpp ReadingPlayback/PartQueuePlaybackTests.cpp
          ReadingPlayback/ReadingPartFeedTests.cpp)
endif()

# The dictation's fix pipeline: its worker on the main executor while the
# chunks are fixed on the worker pool, batched, refused and cancelled, and
# the end of a dictation awaiting it, with the local model prewarmed.
if(TARGET AurenAppModel)
  auren_tsan_tests(AurenDictationFixTsanTests LIBRARY AurenAppModel FOLDER Tests/AurenAppModelTests
    TESTS Dictation/Fixing/DictationFixPipelineTests.cpp Dictation/Fixing/DictationFixingTests.cpp)
  # The review player's feed: its thread making audio ahead while another
  # pulls it as the sound output does, with seeks, speeds and microphone plans
  # from a third.
  auren_tsan_tests(AurenReviewPlayerTsanTests LIBRARY AurenAppModel FOLDER Tests/AurenAppModelTests
    TESTS Review/PlaybackFeedTests.cpp)
  # The Reading list's writes on their queue and the quit-time save waiting
  # for them.
  auren_tsan_tests(AurenReadingListWritesTsanTests LIBRARY AurenAppModel FOLDER Tests/AurenAppModelTests
    TESTS Reading/ReadingListWritesTests.cpp)
  # The Reading list's controller: its loads and saved texts on the worker
  # pool, its deletions and its file checks.
  auren_tsan_tests(AurenReadingListTsanTests LIBRARY AurenAppModel FOLDER Tests/AurenAppModelTests
    TESTS Reading/ReadingControllerTests.cpp Reading/ReadingDeletionTests.cpp Reading/ReadingFileCheckTests.cpp)
  # The natural-voice helpers' gate handed over on the main executor while
  # waiters are cancelled from other threads, and the helpers' handles
  # signalled from cancellations, the delayed kill and the registry.
  auren_tsan_tests(AurenNaturalVoicesTsanTests LIBRARY AurenAppModel FOLDER Tests/AurenAppModelTests
    TESTS Reading/NaturalVoices/NaturalVoiceHelperGateTests.cpp Reading/NaturalVoices/NaturalVoiceHelperChildTests.cpp
          Reading/NaturalVoices/HelperNaturalRendererTests.cpp)
endif()

# The natural-voice helper's parent watch (its thread joined on every
# exit) and the per-output lock awaited from two threads.
if(TARGET AurenSynthesis)
  auren_tsan_tests(AurenSynthesisTsanTests LIBRARY AurenSynthesis FOLDER Tests/AurenSynthesisTests
    TESTS NaturalHelper/ProcessExitWatchTests.cpp NaturalHelper/NaturalHelperRunTests.cpp
          NaturalHelper/NaturalOutputLockTests.cpp)
endif()

# The hold-to-talk key's reader thread, joined on stop and on destruction,
# with actions posted from it and session changes handed to it; the chord's
# reader; the frontmost application's watch; the selection read while a
# client thread serves it; the clipboard held and served on its own thread.
# They run on an X display of their own, one suite at a time, as in the debug
# build.
if(TARGET AurenDesktop)
  set(auren_desktop_display_state "${CMAKE_CURRENT_BINARY_DIR}/desktop-display/state.json")
  auren_tsan_tests(AurenDesktopTsanTests LIBRARY AurenDesktop FOLDER Tests/AurenDesktopTests
    TESTS HoldToTalk/GlobalHotkeyMonitorTests.cpp Chord/ChordHotkeyTests.cpp
      Frontmost/ActiveApplicationTests.cpp Selection/SelectedTextTests.cpp X11/ClipboardKeeperTests.cpp
    ENVIRONMENT "AUREN_DESKTOP_DISPLAY_STATE=${auren_desktop_display_state}"
    PROPERTIES FIXTURES_REQUIRED desktop-display RESOURCE_LOCK desktop-display ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
  target_link_libraries(AurenDesktopTsanTests PRIVATE PkgConfig::X11)
  auren_desktop_display_fixture("${auren_desktop_display_state}" tsan)
endif()

auren_share_test_headers()
auren_write_test_paths()

foreach(helper interrupt_probe launch_probe file_lock_holder)
  if(TARGET ${helper})
    add_dependencies(tsan-tests ${helper})
  endif()
endforeach()
