// Keeps a library buildable while its folder holds no source yet.
