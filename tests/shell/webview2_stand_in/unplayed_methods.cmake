# Writes, for each WebView2 interface that the stand-in loader plays, a class that answers
# every method of the interface with unplayed_method("Interface::Method") (E_NOTIMPL). The
# stand-in's objects derive from these and play only what the page's life needs.
#   cmake -DHEADER=<WebView2.h> -DOUTPUT=<file.h> -DINTERFACES=<a,b,...> -P unplayed_methods.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" INTERFACES "${INTERFACES}")
file(READ "${HEADER}" header)
string(REPLACE "\r" "" header "${header}")

set(out "// Made by unplayed_methods.cmake from the WebView2 SDK's header; not to be edited.\n")
string(APPEND out "#pragma once\n#include \"WebView2.h\"\n\n")
string(APPEND out "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wunused-parameter\"\n\n")
string(APPEND out "namespace zelvin::webview2_stand_in {\n\n")
string(APPEND out "// Notes that a method the stand-in does not play was called; answers E_NOTIMPL.\n")
string(APPEND out "HRESULT unplayed_method(const char* method);\n\n")

# The methods that `interface` declares, and the interface it continues (IUnknown for the
# first of a line, ICoreWebView2Environment4 for ICoreWebView2Environment5).
function(declared_methods interface methods_var base_var)
  string(REGEX MATCH "\n    ${interface} : public ([A-Za-z0-9_]+)\n    {\n    public:\n" opening "${header}")
  if(NOT opening)
    message(FATAL_ERROR "${interface} is not declared in ${HEADER}")
  endif()
  set(base ${CMAKE_MATCH_1})
  string(FIND "${header}" "${opening}" start)
  string(LENGTH "${opening}" opening_length)
  math(EXPR start "${start} + ${opening_length}")
  string(SUBSTRING "${header}" ${start} -1 rest)
  string(FIND "${rest}" "\n    };" end)
  string(SUBSTRING "${rest}" 0 ${end} block)
  string(REGEX MATCHALL "virtual[^;]*= 0" methods "${block}")
  if(NOT methods)
    message(FATAL_ERROR "${interface}: no method found in ${HEADER}")
  endif()
  set(${methods_var} "${methods}" PARENT_SCOPE)
  set(${base_var} ${base} PARENT_SCOPE)
endfunction()

foreach(interface IN LISTS INTERFACES)
  string(APPEND out "class Unplayed_${interface} : public ${interface} {\n public:\n")
  # An interface that continues another answers the other's methods too.
  set(declaring ${interface})
  while(NOT declaring STREQUAL "IUnknown")
    declared_methods(${declaring} methods base)
    foreach(method IN LISTS methods)
      if(NOT method MATCHES "HRESULT STDMETHODCALLTYPE ([A-Za-z0-9_]+)\\(")
        message(FATAL_ERROR "${declaring}: a method that doesn't answer an HRESULT: ${method}")
      endif()
      set(name ${CMAKE_MATCH_1})
      string(REGEX REPLACE "^virtual" "" declaration "${method}")
      string(REGEX REPLACE "[ \n]*= 0$" "" declaration "${declaration}")
      string(REGEX REPLACE "[ \n]+" " " declaration "${declaration}")
      string(APPEND out "  ${declaration} override { return unplayed_method(\"${declaring}::${name}\"); }\n")
    endforeach()
    set(declaring ${base})
  endwhile()
  string(APPEND out "};\n\n")
endforeach()

string(APPEND out "}  // namespace zelvin::webview2_stand_in\n\n#pragma GCC diagnostic pop\n")
file(WRITE "${OUTPUT}.new" "${out}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
