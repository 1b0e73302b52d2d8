# OpenSSL and libdeflate are yardsticks for the benchmark only; nothing else links them.
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto ZLIB::ZLIB PkgConfig::LIBDEFLATE)
