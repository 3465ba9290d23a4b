# TARNHOLT_SANITIZE=ON builds every target, the plug-in bundles and the
# tests included, with AddressSanitizer (leak checking with it) and UBSan.
# UBSan findings end the process like ASan's do, so none can pass unseen.
# Build it in a folder of its own: the flags change every object.
if(TARNHOLT_SANITIZE)
  set(TARNHOLT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${TARNHOLT_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${TARNHOLT_SANITIZE_FLAGS})
endif()
