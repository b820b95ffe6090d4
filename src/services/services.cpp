// The service modules join this library as they are built.
