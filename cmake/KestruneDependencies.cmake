# The library's own; the rest only for the parts the options build.
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(TBB REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)
find_package(Threads REQUIRED)
if(KESTRUNE_BUILD_TOOLS)
  find_package(nlohmann_json REQUIRED)
  find_package(CLI11 REQUIRED)
endif()
if(KESTRUNE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
if(KESTRUNE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KESTRUNE_BUILD_JAVA)
  find_package(Java 17 REQUIRED COMPONENTS Development)
endif()

find_path(OPENNI_INCLUDE_DIR XnOpenNI.h PATH_SUFFIXES ni REQUIRED)
find_library(OPENNI_LIBRARY OpenNI REQUIRED)
# Debian's OpenNI headers pick the platform from the compiler's own __linux__ and __x86_64__.
add_library(OpenNI::OpenNI UNKNOWN IMPORTED)
set_target_properties(OpenNI::OpenNI PROPERTIES
  IMPORTED_LOCATION ${OPENNI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR})

# JNI headers only; the library is loaded by a running JVM and links no JVM library.
set(KESTRUNE_JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "JDK 17 home")
find_path(JNI_HEADER_DIR jni.h HINTS ${KESTRUNE_JAVA_HOME}/include REQUIRED)
add_library(JNI::JNI INTERFACE IMPORTED)
target_include_directories(JNI::JNI INTERFACE ${JNI_HEADER_DIR} ${JNI_HEADER_DIR}/linux)
