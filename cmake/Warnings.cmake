# Warning flags shared by every target of the project.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           # g++ 12 misreads Asio's coroutine frame allocator
                                           # (its own operator new/delete pair) as a mismatch.
                                           -Wno-mismatched-new-delete)
endfunction()
