# Each manual names every other program's manual under SEE ALSO, so that
# whoever reads one finds the others. Run with cmake -P, PAGES the built
# pages and PROGRAMS the programs they are the manuals of.
set(failed "")
foreach(page IN LISTS PAGES)
  file(READ ${page} text)
  string(FIND "${text}" "\n.SH SEE ALSO\n" at)
  if(at EQUAL -1)
    string(APPEND failed "${page}: no SEE ALSO\n")
    continue()
  endif()
  # From the heading's line end, so that every line of the section starts
  # with one.
  math(EXPR at "${at} + 13")
  string(SUBSTRING "${text}" ${at} -1 see_also)
  # Up to the next section, if any; a dash is one, escaped or not.
  string(FIND "${see_also}" "\n.SH " next)
  string(SUBSTRING "${see_also}" 0 ${next} see_also)
  string(REPLACE "\\-" "-" see_also "${see_also}")
  get_filename_component(own ${page} NAME_WLE)
  foreach(program IN LISTS PROGRAMS)
    if(NOT program STREQUAL own)
      string(FIND "${see_also}" "\n.BR ${program} (1)" named)
      if(named EQUAL -1)
        string(APPEND failed "${page}: SEE ALSO does not name ${program}(1)\n")
      endif()
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
list(JOIN PROGRAMS ", " programs)
message(STATUS "SEE ALSO names every other manual of ${programs}")
