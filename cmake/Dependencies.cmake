# Third-party libraries, all from Debian's packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED)
# The sanitizer build annotates vectors (CMakeLists.txt), which is sound only when every change of
# a vector is annotated. Debian's prebuilt GoogleTest grows vectors without the annotations through
# template code it shares with the tests, and AddressSanitizer then stops every test program on its
# own vectors while the tests register: that build compiles GoogleTest from Debian's sources (package
# googletest) with the flags of the rest, under the target names find_package gives.
if(QNMR_SANITIZE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost REQUIRED COMPONENTS serialization)
find_package(OpenCL REQUIRED)

# Debian's Armadillo ships no CMake package; the library wraps BLAS and LAPACK itself.
find_path(ARMADILLO_INCLUDE_DIR armadillo REQUIRED)
find_library(ARMADILLO_LIBRARY armadillo REQUIRED)
add_library(qnmr::armadillo INTERFACE IMPORTED)
target_include_directories(qnmr::armadillo INTERFACE ${ARMADILLO_INCLUDE_DIR})
target_link_libraries(qnmr::armadillo INTERFACE ${ARMADILLO_LIBRARY})
# Our own loops are parallel per signal and per wavelet row; Armadillo's element-wise OpenMP regions
# inside them (and inside every minimiser step) only add fork-join overhead and spinning threads.
target_compile_definitions(qnmr::armadillo INTERFACE ARMA_DONT_USE_OPENMP)

find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)

# libsvm: header in <libsvm/svm.h>.
find_library(SVM_LIBRARY svm REQUIRED)
add_library(qnmr::svm INTERFACE IMPORTED)
target_link_libraries(qnmr::svm INTERFACE ${SVM_LIBRARY})

# Dear ImGui 1.86 (static, backends included) with GLFW and OpenGL.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
find_package(OpenGL REQUIRED)
add_library(qnmr::imgui INTERFACE IMPORTED)
target_link_libraries(qnmr::imgui INTERFACE PkgConfig::IMGUI)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# FFTW in single precision: the transforms of preprocessing.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
add_library(qnmr::fftw3f INTERFACE IMPORTED)
target_link_libraries(qnmr::fftw3f INTERFACE PkgConfig::FFTW3F)
# FFTW in double precision (same package): the long convolutions of spectrum conditioning.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
add_library(qnmr::fftw3 INTERFACE IMPORTED)
target_link_libraries(qnmr::fftw3 INTERFACE PkgConfig::FFTW3)
