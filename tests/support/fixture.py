"""The context-manager shape of the test fixtures that start real servers and programs."""


class Fixture:
    """Started on entering a `with` block and closed on leaving it. A start that fails part way
    closes what it had started before the error goes on, so close() must cope with any state."""

    def start(self):
        raise NotImplementedError

    def close(self):
        raise NotImplementedError

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False
