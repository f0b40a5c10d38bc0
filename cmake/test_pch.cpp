// The translation unit that compiles the test programs' precompiled headers
// (cmake/Ferrule.cmake); it holds no code of its own.
