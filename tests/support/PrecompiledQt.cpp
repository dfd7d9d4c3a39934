// Carries the precompiled Qt header that the tests reuse.
