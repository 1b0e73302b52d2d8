# OpenSSL is the yardstick for the AES benchmark only; nothing else links it.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto ZLIB::ZLIB)
