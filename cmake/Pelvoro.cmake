# Every folder of src/ is one static library named pelvoro_<name>; its sources are the .cpp/.h/.qrc
# files of the folder (DIR names a subfolder instead), so adding a unit needs no CMake edit.
#
#     pelvoro_library(<name> [NO_UNITY] PUBLIC <what its headers use> PRIVATE <what only its sources use>
#                     [SEPARATE <sources compiled on their own>])
#
# The libraries listed are the only ones it may use (DEPS is the same as PUBLIC). Each library's include
# root is a folder of the build tree that holds one link, named like the library, to its source folder;
# a library sees another one's headers only through linking it, so an include of a library that is not
# listed (or that a listed one keeps PRIVATE) does not compile.
# The Qt modules that are widgets or bring them with them.
set(PELVORO_WIDGET_MODULES Qt6::Widgets Qt6::PrintSupport Qt6::Charts Qt6::SvgWidgets Qt6::OpenGLWidgets)

function(pelvoro_library name)
    cmake_parse_arguments(ARG "NO_UNITY" "DIR" "DEPS;PUBLIC;PRIVATE;SEPARATE" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_DIR)
        set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(public_deps ${ARG_DEPS} ${ARG_PUBLIC})
    set(private_deps ${ARG_PRIVATE})
    if(sources)
        add_library(pelvoro_${name} STATIC ${sources})
        # Sources are compiled in batches (PELVORO_UNITY); NO_UNITY keeps a library's sources apart, SEPARATE names
        # the sources of the folder that keep private names of their neighbours and are compiled on their own.
        if(PELVORO_UNITY AND NOT ARG_NO_UNITY)
            set_target_properties(pelvoro_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            foreach(file ${ARG_SEPARATE})
                set_source_files_properties(${dir}/${file} TARGET_DIRECTORY pelvoro_${name}
                                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endforeach()
        endif()
        set(scope PUBLIC)
    else()
        # A folder whose units have not been written yet.
        add_library(pelvoro_${name} INTERFACE)
        set(scope INTERFACE)
        list(APPEND public_deps ${private_deps})
        set(private_deps)
    endif()

    set(root ${PROJECT_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
    target_include_directories(pelvoro_${name} ${scope} ${root})

    # Whether Qt Widgets reach this library, through Qt itself or through a library of ours.
    set(widgets OFF)
    foreach(dep ${public_deps} ${private_deps})
        if(dep IN_LIST PELVORO_WIDGET_MODULES)
            set(widgets ON)
        elseif(TARGET ${dep})
            get_target_property(dep_widgets ${dep} PELVORO_WIDGETS)
            if(dep_widgets)
                set(widgets ON)
            endif()
        endif()
    endforeach()
    set_target_properties(pelvoro_${name} PROPERTIES PELVORO_WIDGETS ${widgets})

    # No precompiled headers: gcc's for the Qt modules are 300 MB each, and mapping one into every unit costs more
    # than parsing the headers the unit includes, most of all with every CPU busy; nor can the compiler cache share
    # their results between two checkouts.
    if(sources)
        target_link_libraries(pelvoro_${name} PUBLIC ${public_deps} PRIVATE ${private_deps})
    else()
        target_link_libraries(pelvoro_${name} INTERFACE ${public_deps})
    endif()
    target_compile_definitions(pelvoro_${name} ${scope} PELVORO_VERSION="${PROJECT_VERSION}")
endfunction()

# Every tests/<folder>/tst_<name>.cpp is one Qt Test class registered in CTest as <folder>/<name>. A folder's tests
# are one program, <folder>_tests, compiled in batches like the libraries (Qt's headers are parsed once a batch, not
# once a test), and each test runs in a process of its own: `<folder>_tests tst_<name> [Qt Test options]`
# (tests/support/TestRegistry.h turns QTEST_MAIN into a registration). A test with a main() of its own is a program
# of its own, <folder>_tst_<name>.
#
#     pelvoro_tests(<folder> LIBS <the libraries its tests use>    (default: pelvoro_<folder>)
#                   [NO_SUPPORT] [SOURCES <more sources, compiled apart>] [SEPARATE <tests compiled apart>]
#                   [SPLIT <tst_name>:<function> ...])
#
# The tests link what LIBS lists and the test support: its core part (test database, sandbox back office,
# order outlet) always, its UI part (scripted dialogs) only when a library listed uses Qt Widgets, so the
# tests of a library without widgets link none; NO_SUPPORT links neither. SEPARATE names the tests that keep
# file-local names of a neighbour's and are compiled on their own. SPLIT runs a long test's function as a CTest test
# of its own, <folder>/<name>:<function>, beside the rest of the test (tests/support/TestSplit.h). The programs made are in PELVORO_TEST_TARGETS,
# the folder's program in PELVORO_TEST_GROUP.
function(pelvoro_tests folder)
    cmake_parse_arguments(ARG "NO_SUPPORT" "" "LIBS;SOURCES;SEPARATE;SPLIT" ${ARGN})
    # Without a list, the tests use the library of their folder.
    if(NOT ARG_LIBS AND TARGET pelvoro_${folder})
        set(ARG_LIBS pelvoro_${folder})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    set(widgets OFF)
    foreach(lib ${ARG_LIBS})
        if(lib IN_LIST PELVORO_WIDGET_MODULES)
            set(widgets ON)
        elseif(TARGET ${lib})
            get_target_property(lib_widgets ${lib} PELVORO_WIDGETS)
            if(lib_widgets)
                set(widgets ON)
            endif()
        endif()
    endforeach()
    if(ARG_NO_SUPPORT)
        set(support)
    elseif(widgets)
        set(support pelvoro_testsupport_ui)
    else()
        set(support pelvoro_testsupport_core)
    endif()
    set(group ${folder}_tests)
    set(grouped)
    set(targets)
    foreach(src ${tests})
        get_filename_component(name ${src} NAME_WE)
        file(STRINGS ${src} registers REGEX "^QTEST_(GUILESS_|APPLESS_)?MAIN\\(")
        if(registers)
            list(APPEND grouped ${src})
            set(command ${group} ${name})
        else()
            set(target ${folder}_${name})
            add_executable(${target} ${src} ${ARG_SOURCES})
            list(APPEND targets ${target})
            set(command ${target})
        endif()
        set(apart)
        foreach(split ${ARG_SPLIT})
            if(split MATCHES "^${name}:(.+)$")
                list(APPEND apart ${CMAKE_MATCH_1})
            endif()
        endforeach()
        set(names ${folder}/${name})
        if(apart)
            string(JOIN "," skipped ${apart})
            add_test(NAME ${folder}/${name} COMMAND ${command} --skip-functions ${skipped})
            foreach(function ${apart})
                add_test(NAME ${folder}/${name}:${function} COMMAND ${command} ${function})
                list(APPEND names ${folder}/${name}:${function})
            endforeach()
        else()
            add_test(NAME ${folder}/${name} COMMAND ${command})
        endif()
        set_tests_properties(${names} PROPERTIES
            ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;PELVORO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;PELVORO_DISCOVERY_SUBNETS=127.0.0.0/29"
            TIMEOUT 600)
    endforeach()
    if(grouped)
        set(main ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
        add_executable(${group} ${grouped} ${main} ${ARG_SOURCES})
        # A test class may keep members of its source's private types: in a batch each source is still included once,
        # so gcc's warning about such a class in an included file does not apply.
        target_compile_options(${group} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/TestRegistry.h
                               $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        if(PELVORO_UNITY)
            set_target_properties(${group} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            foreach(file ${main} ${ARG_SOURCES} ${ARG_SEPARATE})
                if(NOT IS_ABSOLUTE ${file})
                    set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
                endif()
                set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endforeach()
        endif()
        list(APPEND targets ${group})
    endif()
    foreach(target ${targets})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${support} Qt6::Test)
    endforeach()
    set(PELVORO_TEST_TARGETS ${targets} PARENT_SCOPE)
    set(PELVORO_TEST_GROUP ${group} PARENT_SCOPE)
endfunction()
