// The shared capture library: the exported API and everything behind it come from vexohw_core
// (linked whole); library_instance.cpp, built only into the shared library, loads and unloads it.
