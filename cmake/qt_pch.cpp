// The precompiled Qt headers that every target using Qt shares are built with this empty source.
