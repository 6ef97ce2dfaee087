# Run by the orvane-site target (cmake -DSITE=DIR -P): gzip twins of the
# programs and of the page's text, and downloads.json, the size of each
# program file as the page receives it, unpacked.
set(programs orvane-web.js orvane-web.wasm orvane-gus-web.js orvane-gus-web.wasm)
set(sizes "")
foreach(name ${programs})
  file(SIZE ${SITE}/${name} size)
  string(APPEND sizes "${sizes_comma}\"${name}\": ${size}")
  set(sizes_comma ", ")
endforeach()
foreach(name ${programs} index.html page.css page.js crt_filter.js crt_view.js snapshot_worker.js web_host.js audio_worklet.js)
  if(NOT EXISTS ${SITE}/${name}.gz OR ${SITE}/${name} IS_NEWER_THAN ${SITE}/${name}.gz)
    # -n: no name or time inside, so the same file gives the same bytes.
    execute_process(COMMAND gzip -9 -n -k -f ${SITE}/${name} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
file(WRITE ${SITE}/downloads.json.new "{${sizes}}\n")
file(COPY_FILE ${SITE}/downloads.json.new ${SITE}/downloads.json ONLY_IF_DIFFERENT)
file(REMOVE ${SITE}/downloads.json.new)
