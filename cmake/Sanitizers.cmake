# AddressSanitizer + UndefinedBehaviorSanitizer for every target of the build (JUCE included), so a
# fault anywhere on the path a test drives is reported. Used by the test script's sanitizer pass.
if(OSTREL_SANITIZE AND OSTREL_SANITIZE_THREAD)
    message(FATAL_ERROR "OSTREL_SANITIZE and OSTREL_SANITIZE_THREAD need separate builds")
endif()
if(OSTREL_SANITIZE)
    set(_ostrel_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_ostrel_san_flags})
    add_link_options(${_ostrel_san_flags})
endif()

# ThreadSanitizer, also for every target: a race between our threads may pass through JUCE's code.
if(OSTREL_SANITIZE_THREAD)
    set(_ostrel_tsan_flags -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_ostrel_tsan_flags})
    add_link_options(${_ostrel_tsan_flags})
endif()
