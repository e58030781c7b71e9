"""The walks' tapes: a card's (VIZU_AUDIO_OUTPUT) or a computer's played sound, as
16-bit stereo at 16 kHz whose first sample's time stands in the LIST chunk's ICRD."""
import array, datetime, struct

RATE = 16000


def tape(path, since, channel=0, seconds=None):
    """The tape's channel (0: what was played, 1: the microphone) from since (epoch
    seconds), for so many seconds or to its end: the time of its first sample, and the
    samples."""
    with open(path, 'rb') as f:
        head = f.read(4096)
        i = head.index(b'ICRD')
        n = struct.unpack_from('<I', head, i + 4)[0]
        stamp = head[i + 8:i + 8 + n].rstrip(b'\0').decode()
        start = datetime.datetime.strptime(stamp, '%Y-%m-%dT%H:%M:%S.%fZ').replace(tzinfo=datetime.timezone.utc).timestamp()
        d = head.index(b'data') + 8
        first = max(0, int((since - start) * RATE))
        f.seek(d + first * 4)
        raw = f.read(-1 if seconds is None else int(seconds * RATE) * 4)
    a = array.array('h')
    a.frombytes(raw[:len(raw) - len(raw) % 4])
    return start + first / RATE, a[channel::2]
