// The unit that carries the precompiled Qt headers of a test folder.
