# JACK keeps its servers' registry (eight slots), their sockets and libjack's metadata database
# under /dev/shm, shared by every process of the user: a run beside another (a second checkout,
# CI beside a developer) or after one that died holding the database's lock would meet those.
# So each run's tests get a /dev/shm of their own, in a mount namespace of their own: as root
# directly, else as root of a user namespace of their own.
private_shm() {
    local namespace
    for namespace in "unshare --mount --propagation private" \
        "unshare --user --map-root-user --mount --propagation private"; do
        if $namespace sh -c 'mount -t tmpfs tmpfs /dev/shm' 2>/dev/null; then
            $namespace sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' private_shm "$@"
            return
        fi
    done
    echo "No mount namespace can be made here: the tests share /dev/shm, and JACK's, with the machine."
    "$@"
}
