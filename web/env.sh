# The environment that Debian's emscripten needs, for scripts that build for the web.
# Sourced, not run.
#
# Its JS optimizer finds Debian's acorn only through NODE_PATH when the node on PATH is
# not Debian's; this emscripten calls fetch() whenever node has one, which breaks its
# generated code and the libraries' configure probes.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
case " ${NODE_OPTIONS:-} " in
*" --no-experimental-fetch "*) ;;
*) export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch" ;;
esac
