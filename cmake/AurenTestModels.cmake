# The tests on real models (label models, Tests/ModelsTests): the hub files
# pinned in Tests/Fixtures/Models/pins.json, fetched with the product's
# downloader into the test model cache ($AUREN_TEST_MODELS, else
# ${XDG_CACHE_HOME:-~/.cache}/murmel-test-models), the files the engines
# load made from them by the test tools of Tests/Tools/ (Python, in the
# environment `scripts/install-deps --test-tools` makes), and the engines run
# on them (Tests/Support/TestModels.hpp). The entry models:prefetch fetches
# and makes everything first (the fixture test-models, which every entry of
# the label requires); without the hub or the test tools it and the tests
# report themselves skipped, except under CI=true, where they fail.

set(AUREN_TEST_TOOLS_PYTHON "${PROJECT_SOURCE_DIR}/build/test-tools/bin/python3" CACHE FILEPATH
    "The Python of the test tools' environment (scripts/install-deps --test-tools)")

# The paths TestModels.hpp takes its defaults from.
function(auren_test_model_definitions target)
  auren_test_paths(${target}
    AUREN_TEST_MODEL_PINS "${PROJECT_SOURCE_DIR}/Tests/Fixtures/Models/pins.json"
    AUREN_TEST_TOOLS_DIR "${PROJECT_SOURCE_DIR}/Tests/Tools"
    AUREN_TEST_TOOLS_PYTHON "${AUREN_TEST_TOOLS_PYTHON}"
    AUREN_TEST_MODELS_TOOL "$<TARGET_FILE:auren-test-models>")
endfunction()

if(NOT TARGET AurenWhisper)
  return()
endif()

# The cache from the command line: prefetch, fetch, measure and the
# conversions' whisper.cpp check.
add_executable(auren-test-models "${PROJECT_SOURCE_DIR}/Tests/Tools/auren-test-models.cpp")
target_link_libraries(auren-test-models PRIVATE AurenWhisper whisper_cpu PkgConfig::SNDFILE)
target_include_directories(auren-test-models PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
auren_test_code_options(auren-test-models)
auren_test_model_definitions(auren-test-models)

set(auren_models_environment)
if(AUREN_SANITIZE)
  set(auren_models_environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
endif()
add_test(NAME models:prefetch COMMAND auren-test-models prefetch)
set_tests_properties(models:prefetch PROPERTIES LABELS models FIXTURES_SETUP test-models SKIP_RETURN_CODE 77
  TIMEOUT 1800 ENVIRONMENT "${auren_models_environment}")

# A test program that skipped tests for want of the models, and failed none,
# ends with RequireTestModel.hpp's marker line.
auren_tests(Models models AurenWhisper PROPERTIES FIXTURES_REQUIRED test-models
  SKIP_REGULAR_EXPRESSION "The test models are not available here")
if(TARGET ModelsTests)
  # Whisper on whisper.cpp with its voice activity model; the cache tests
  # start auren-test-models. Tests of another engine link its module and
  # engine library here too.
  target_link_libraries(ModelsTests PRIVATE whisper_cpu PkgConfig::SNDFILE)
  # The live transcript's window decoder and analyzer on the same engine.
  if(TARGET AurenSpeech)
    target_link_libraries(ModelsTests PRIVATE AurenSpeech)
  endif()
  auren_test_paths(ModelsTests AUREN_SILERO_VAD_MODEL "${MurmelEngines_SILERO_VAD_MODEL}")
  auren_test_model_definitions(ModelsTests)
  add_dependencies(ModelsTests auren-test-models)
  # The speaker segmentation network, where the speaker engine is built, and
  # the recognition of known voices over the diarizer's voiceprints.
  if(TARGET AurenDiarization)
    target_link_libraries(ModelsTests PRIVATE AurenDiarization AurenSpeakers AurenVoiceprintFixture)
    target_compile_definitions(ModelsTests PRIVATE AUREN_MODELS_DIARIZATION=1)
  endif()
  if(TARGET silero_vad_model)
    add_dependencies(ModelsTests silero_vad_model)
  endif()
  # Live Whisper's window decoder on whisper.cpp.
  if(TARGET AurenSpeech)
    target_link_libraries(ModelsTests PRIVATE AurenSpeech)
    target_compile_definitions(ModelsTests PRIVATE AUREN_MODELS_LIVE_WHISPER=1)
  endif()
  # The system voices' renderer, heard by Whisper, and the natural voices'
  # renderer on a tiny random pack (its SentencePiece model trained there).
  if(TARGET AurenSynthesis)
    target_link_libraries(ModelsTests PRIVATE AurenSynthesis PkgConfig::SENTENCEPIECE)
  endif()
  # The local model on llama.cpp, through the product's LlamaModel.
  if(TARGET AurenLlama)
    target_link_libraries(ModelsTests PRIVATE AurenLlama)
    # The word fixes of a meeting and the misheard-word fixer asked of it.
    if(TARGET AurenMeeting)
      target_link_libraries(ModelsTests PRIVATE AurenMeeting)
    endif()
    # Meeting summaries on the local model, bound in the tool's module.
    if(TARGET AurenCLI)
      target_link_libraries(ModelsTests PRIVATE AurenCLI)
      target_compile_definitions(ModelsTests PRIVATE AUREN_MODELS_SUMMARY=1)
      # The tool itself, set up with a model file and summarising a meeting.
      if(TARGET murmel)
        add_dependencies(ModelsTests murmel)
        auren_test_paths(ModelsTests AUREN_MURMEL_PATH "$<TARGET_FILE:murmel>")
      endif()
    endif()
  endif()
endif()

# The end-to-end final transcript on the converted tiny model
# (AUREN_MODELS_SUITES).
if(TARGET EndToEndTests)
  auren_test_model_definitions(EndToEndTests)
  add_dependencies(EndToEndTests auren-test-models)
endif()

# The app's dictation fix on the converted instruct model (AUREN_MODELS_SUITES),
# in the app's logic, and the app's tests of real models.
foreach(app_tests AurenAppModelTests AurenAppTests)
  if(TARGET ${app_tests})
    auren_test_model_definitions(${app_tests})
    add_dependencies(${app_tests} auren-test-models)
  endif()
endforeach()

# The Whisper benchmark on real weights converts them into the same cache.
if(TARGET AurenWhisperBench)
  auren_test_model_definitions(AurenWhisperBench)
  target_link_libraries(AurenWhisperBench PRIVATE PkgConfig::SNDFILE)
  add_dependencies(AurenWhisperBench auren-test-models)
endif()

# The test tools' own tests (Python unittest): the converters on tiny
# synthetic checkpoints and, once the cache holds them, on the served files.
if(EXISTS "${AUREN_TEST_TOOLS_PYTHON}")
  add_test(NAME models:tools COMMAND "${AUREN_TEST_TOOLS_PYTHON}" -B -m unittest test_smollm2_gguf
                                     test_segmentation_checkpoint
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/Tests/Tools")
  set_tests_properties(models:tools PROPERTIES LABELS models FIXTURES_REQUIRED test-models)
endif()

# The live lag bench makes the converted base model itself when the cache
# lacks it.
if(TARGET AurenSpeechBench)
  target_compile_definitions(AurenSpeechBench PRIVATE AUREN_TEST_MODELS_TOOL="$<TARGET_FILE:auren-test-models>")
  add_dependencies(AurenSpeechBench auren-test-models)
endif()
