# The markup parser is plain C++; build its one source in, without the Qt framework.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/framework/controls/ChatMarkup.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
