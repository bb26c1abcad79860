# mc_add_version_info(<target> [VERSION a.b.c.d] [FILE_DESCRIPTION text] [PRODUCT_NAME text]
#                     [COMPANY_NAME text] [LEGAL_COPYRIGHT text] [SPECIAL_BUILD text]
#                     [INTERNAL_NAME text] [ORIGINAL_FILENAME text])
#
# Gives a program or shared library its version block: a VS_VERSIONINFO tree (VS_FIXEDFILEINFO, the texts
# under "\StringFileInfo\040904E4\" in UTF-16, and "\VarFileInfo\Translation" 0x0409 / 1252) compiled
# into the ELF section ".mc_version_info", where GetFileVersionInfoW finds it by reading the file, and
# registered as the module's RT_VERSION resource 1. VERSION defaults to the top project's version, which
# also becomes the product version; missing parts count as 0. FileVersion and ProductVersion read
# "a.b.c.d"; InternalName defaults to the target's output name, OriginalFilename to its file name; the
# other texts are left out unless given. Texts are ASCII. Call it after the target's naming properties.

function(mc_version_hex_le out value bytes)
  set(hex "")
  foreach(i RANGE 1 ${bytes})
    math(EXPR byte "(${value} >> ((${i} - 1) * 8)) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${byte}" 2 -1 byte)
    string(LENGTH "${byte}" length)
    if(length LESS 2)
      set(byte "0${byte}")
    endif()
    string(APPEND hex "${byte}")
  endforeach()
  string(TOLOWER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# UTF-16LE of an ASCII text with its terminator.
function(mc_version_utf16 out text)
  string(HEX "${text}" hex)
  string(REGEX MATCHALL ".." units "${hex}")
  set(result "")
  foreach(unit IN LISTS units)
    if(unit MATCHES "^[89a-f]")
      message(FATAL_ERROR "mc_add_version_info: '${text}' is not ASCII")
    endif()
    string(APPEND result "${unit}00")
  endforeach()
  set(${out} "${result}0000" PARENT_SCOPE)
endfunction()

# Zero bytes that bring a block of hex digits to a multiple of four bytes.
function(mc_version_pad out hex)
  string(LENGTH "${hex}" digits)
  math(EXPR missing "(8 - ${digits} % 8) % 8")
  string(REPEAT "0" ${missing} zeros)
  set(${out} "${hex}${zeros}" PARENT_SCOPE)
endfunction()

# One entry: header (length, value length, type), key, value, and the children (each already padded).
function(mc_version_node out key type value valueLength children)
  mc_version_utf16(body "${key}")
  string(PREPEND body "000000000000")  # room for the header, written below
  mc_version_pad(body "${body}")
  string(APPEND body "${value}")
  if(NOT children STREQUAL "")
    mc_version_pad(body "${body}")
    string(APPEND body "${children}")
  endif()
  string(LENGTH "${body}" digits)
  math(EXPR length "${digits} / 2")
  mc_version_hex_le(lengthHex ${length} 2)
  mc_version_hex_le(valueLengthHex ${valueLength} 2)
  mc_version_hex_le(typeHex ${type} 2)
  string(SUBSTRING "${body}" 12 -1 rest)
  set(${out} "${lengthHex}${valueLengthHex}${typeHex}${rest}" PARENT_SCOPE)
endfunction()

function(mc_add_version_info target)
  cmake_parse_arguments(V "" "VERSION;FILE_DESCRIPTION;PRODUCT_NAME;COMPANY_NAME;LEGAL_COPYRIGHT;SPECIAL_BUILD;INTERNAL_NAME;ORIGINAL_FILENAME" "" ${ARGN})
  if(V_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mc_add_version_info: unknown arguments ${V_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(fileType 1)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(fileType 2)
  else()
    message(FATAL_ERROR "mc_add_version_info: ${target} is a ${type}; version blocks belong to a program or shared library")
  endif()
  if(NOT V_VERSION)
    set(V_VERSION "${CMAKE_PROJECT_VERSION}")
  endif()
  if(NOT V_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "mc_add_version_info: version '${V_VERSION}' is not a.b.c.d")
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "mc_add_version_info: version '${V_VERSION}' has a part above 65535")
    endif()
  endforeach()
  list(JOIN parts "." versionText)
  list(GET parts 0 a)
  list(GET parts 1 b)
  list(GET parts 2 c)
  list(GET parts 3 d)

  get_target_property(outputName ${target} OUTPUT_NAME)
  if(NOT outputName)
    set(outputName ${target})
  endif()
  if(NOT V_INTERNAL_NAME)
    set(V_INTERNAL_NAME "${outputName}")
  endif()
  if(NOT V_ORIGINAL_FILENAME)
    set(V_ORIGINAL_FILENAME "${outputName}")
    if(NOT fileType EQUAL 1)
      get_target_property(prefix ${target} PREFIX)
      if(NOT prefix AND NOT prefix STREQUAL "")
        set(prefix "${CMAKE_SHARED_LIBRARY_PREFIX}")
      endif()
      set(V_ORIGINAL_FILENAME "${prefix}${outputName}${CMAKE_SHARED_LIBRARY_SUFFIX}")
    endif()
  endif()

  # VS_FIXEDFILEINFO
  math(EXPR high "(${a} << 16) | ${b}")
  math(EXPR low "(${c} << 16) | ${d}")
  mc_version_hex_le(highHex ${high} 4)
  mc_version_hex_le(lowHex ${low} 4)
  mc_version_hex_le(fileTypeHex ${fileType} 4)
  set(fixed "bd04effe00000100${highHex}${lowHex}${highHex}${lowHex}3f0000000000000004000400${fileTypeHex}000000000000000000000000")

  set(strings "")
  foreach(entry
      "CompanyName|${V_COMPANY_NAME}"
      "FileDescription|${V_FILE_DESCRIPTION}"
      "FileVersion|${versionText}"
      "InternalName|${V_INTERNAL_NAME}"
      "LegalCopyright|${V_LEGAL_COPYRIGHT}"
      "OriginalFilename|${V_ORIGINAL_FILENAME}"
      "ProductName|${V_PRODUCT_NAME}"
      "ProductVersion|${versionText}"
      "SpecialBuild|${V_SPECIAL_BUILD}")
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} name)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${entry}" ${bar} -1 text)
    if(text STREQUAL "")
      continue()
    endif()
    mc_version_utf16(value "${text}")
    string(LENGTH "${value}" digits)
    math(EXPR units "${digits} / 4")
    mc_version_node(node "${name}" 1 "${value}" ${units} "")
    mc_version_pad(node "${node}")
    string(APPEND strings "${node}")
  endforeach()
  mc_version_node(table "040904E4" 1 "" 0 "${strings}")
  mc_version_pad(table "${table}")
  mc_version_node(stringInfo "StringFileInfo" 1 "" 0 "${table}")
  mc_version_pad(stringInfo "${stringInfo}")
  mc_version_node(translation "Translation" 0 "0904e404" 4 "")
  mc_version_pad(translation "${translation}")
  mc_version_node(varInfo "VarFileInfo" 1 "" 0 "${translation}")
  mc_version_pad(varInfo "${varInfo}")
  mc_version_node(root "VS_VERSION_INFO" 0 "${fixed}" 52 "${stringInfo}${varInfo}")

  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${root}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
  string(REGEX REPLACE "(${row})" "\\1\n  " bytes "${bytes}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_version/${target}_version.cpp")
  set(content "// Generated by mc_add_version_info; do not edit.
#include <Win32/Resources.h>

namespace {

// Found in the file by the version functions, and as the module's RT_VERSION resource.
__attribute__((section(\".mc_version_info\"), used, aligned(4))) const unsigned char kVersionInfo[] = {
  ${bytes}};

struct VersionResource {
  VersionResource() { McRegisterResource(this, RT_VERSION, MAKEINTRESOURCEW(1), kVersionInfo, sizeof kVersionInfo); }
  ~VersionResource() { McUnregisterResources(this); }
};

VersionResource resource;

}  // namespace
")
  # Rewritten only when it changes.
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE "${output}")
  target_link_libraries(${target} PRIVATE mc_win32)
endfunction()
