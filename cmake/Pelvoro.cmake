# Every folder of src/ is one static library named pelvoro_<name>; its sources are the .cpp/.h/.qrc
# files of the folder (DIR names a subfolder instead), so adding a unit needs no CMake edit.
function(pelvoro_library name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_DIR)
        set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
        add_library(pelvoro_${name} STATIC ${sources})
        set(scope PUBLIC)
    else()
        # A folder whose units have not been written yet.
        add_library(pelvoro_${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(pelvoro_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
    if(sources)
        # Qt's headers are most of every unit's compile time.
        target_precompile_headers(pelvoro_${name} PRIVATE <QtCore> <QtSql>)
        if(NOT name STREQUAL "core" AND NOT name STREQUAL "api")
            target_precompile_headers(pelvoro_${name} PRIVATE <QtWidgets>)
        endif()
    endif()
    target_link_libraries(pelvoro_${name} ${scope} ${ARG_DEPS})
    target_compile_definitions(pelvoro_${name} ${scope} PELVORO_VERSION="${PROJECT_VERSION}")
endfunction()

# Every tests/<folder>/tst_<name>.cpp is one Qt Test executable registered in CTest as <folder>/<name>.
function(pelvoro_tests folder)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    # Qt Test defines the build folder per folder, so the tests of one folder share one precompiled header.
    add_library(${folder}_testpch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/precompiled.cpp)
    target_link_libraries(${folder}_testpch PRIVATE pelvoro_testsupport Qt6::Test)
    target_precompile_headers(${folder}_testpch PRIVATE <QtCore> <QtSql> <QtWidgets> <QtTest>)
    foreach(src ${tests})
        get_filename_component(name ${src} NAME_WE)
        set(target ${folder}_${name})
        add_executable(${target} ${src})
        target_link_libraries(${target} PRIVATE pelvoro_testsupport Qt6::Test)
        target_precompile_headers(${target} REUSE_FROM ${folder}_testpch)
        add_test(NAME ${folder}/${name} COMMAND ${target})
        set_tests_properties(${folder}/${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELVORO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
            TIMEOUT 600)
    endforeach()
endfunction()
