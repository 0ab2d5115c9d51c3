// The precompiled headers are made from this empty unit (cmake/TavrikPch.cmake).
