# Sourced by the web scripts: what Debian's emscripten 3.1.6 needs of node.
# Its JavaScript optimiser finds acorn among Debian's node modules, and the
# loader it generates takes node's fetch for a browser's and fails with it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export NODE_OPTIONS=--no-experimental-fetch
