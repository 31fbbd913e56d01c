// The window tests' precompiled header is made for this file and used by all of them.
