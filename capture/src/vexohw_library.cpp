// The shared capture library. Its exported API is added on top of vexohw_core; until then the
// library carries the core and exports nothing.
