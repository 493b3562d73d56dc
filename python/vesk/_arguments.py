"""The arguments of vesk's searches, read as vesk-find reads its options.

A text is read by vesk-find's own rules; a plain number is degrees (also for
a right ascension: Python's convention for positions); an astropy Quantity
or SkyCoord says its own unit and frame. What cannot be taken is a
ValueError in vesk-find's words, after the argument's name.
"""

import math
import numbers
import re
import sys

from . import _core


def _quoted(text):
    return "'" + str(text) + "'"


def _shown(value):
    return repr(float(value)) if isinstance(value, numbers.Real) else str(value)


def _choice_words(words):
    return ", ".join(words[:-1]) + " or " + words[-1] if len(words) > 1 else words[0]


def _astropy(module):
    """An astropy module when it is imported already: a value can be one of
    its types only then."""
    return sys.modules.get("astropy." + module)


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _is_quantity(value):
    units = _astropy("units")
    return units is not None and isinstance(value, units.Quantity)


def _is_coordinate(value):
    coordinates = _astropy("coordinates")
    return coordinates is not None and isinstance(
        value, (coordinates.SkyCoord, coordinates.BaseCoordinateFrame))


def _degrees_of_quantity(value, name, what):
    units = _astropy("units")
    if not value.isscalar:
        raise ValueError(f"{name}: a Quantity of {value.size} values is not {what} (give one)")
    try:
        return float(value.to_value(units.deg))
    except units.UnitsError:
        raise ValueError(f"{name}: {value} is not an angle (give it in an angle's unit)") from None


def right_ascension(value, name="ra"):
    """(degrees, hours) of a right ascension."""
    if isinstance(value, str):
        words, degrees, hours, plain = _core.read_right_ascension(value)
        if words:
            raise ValueError(f"{name}: {words}")
        if plain:
            text = value.strip()
            raise ValueError(f"{name}: {_quoted(value)} could be hours or degrees (write {text}h "
                             f"or {text}d, or give the number {text} for degrees)")
        return degrees, hours
    if _is_quantity(value):
        value = _degrees_of_quantity(value, name, "a right ascension")
    if not _is_number(value):
        raise TypeError(f"{name}: {type(value).__name__} is not a right ascension (give a text, "
                        "a number of degrees, a Quantity or a SkyCoord)")
    degrees = float(value)
    if math.isnan(degrees):
        raise ValueError(f"{name}: {_shown(value)} is not a right ascension")
    if not 0.0 <= degrees < 360.0:
        raise ValueError(f"{name}: {_shown(value)} is out of range (0 <= RA < 360 degrees)")
    return degrees, degrees / 15.0


def declination(value, name="dec"):
    """Degrees of a declination."""
    if isinstance(value, str):
        words, degrees = _core.read_declination(value)
        if words:
            raise ValueError(f"{name}: {words}")
        return degrees
    if _is_quantity(value):
        value = _degrees_of_quantity(value, name, "a declination")
    if not _is_number(value):
        raise TypeError(f"{name}: {type(value).__name__} is not a declination (give a text, a "
                        "number of degrees, a Quantity or a SkyCoord)")
    degrees = float(value)
    if math.isnan(degrees):
        raise ValueError(f"{name}: {_shown(value)} is not a declination")
    if not -90.0 <= degrees <= 90.0:
        raise ValueError(f"{name}: {_shown(value)} is out of range (-90 to +90 degrees)")
    return degrees


def angle(value, name):
    """Degrees of a radius or half-size: above 0, at most 180."""
    if isinstance(value, str):
        words, degrees = _core.read_angle(value)
        if words:
            raise ValueError(f"{name}: {words}")
        return degrees
    if _is_quantity(value):
        value = _degrees_of_quantity(value, name, "an angle")
    if not _is_number(value):
        raise TypeError(f"{name}: {type(value).__name__} is not an angle (give a text such as "
                        "'30m', a number of degrees or a Quantity)")
    degrees = float(value)
    if math.isnan(degrees):
        raise ValueError(f"{name}: {_shown(value)} is not an angle")
    if not degrees > 0.0:
        raise ValueError(f"{name}: {_shown(value)} is not above 0")
    if not degrees <= 180.0:
        raise ValueError(f"{name}: {_shown(value)} is above 180 degrees")
    return degrees


def position(ra, dec):
    """(ra degrees, ra hours, dec degrees) of the forms a search takes: a
    SkyCoord (dec None), one text that holds both (dec None), or the two."""
    if _is_coordinate(ra):
        if dec is not None:
            raise TypeError("dec: a SkyCoord holds the declination already")
        coordinates = _astropy("coordinates")
        coordinate = ra if isinstance(ra, coordinates.SkyCoord) else coordinates.SkyCoord(ra)
        if not coordinate.isscalar:
            raise ValueError(f"ra: a SkyCoord of {coordinate.size} positions (give one)")
        icrs = coordinate.icrs
        return right_ascension(float(icrs.ra.deg)) + (declination(float(icrs.dec.deg)),)
    if dec is None:
        if not isinstance(ra, str):
            raise TypeError("a declination is needed after the right ascension")
        split = _core.split_coordinates(ra)
        if split is None:
            raise ValueError(f"{_quoted(ra)} cannot be told apart into a right ascension and a "
                             "declination (give them as two arguments)")
        ra, dec = split
    return right_ascension(ra) + (declination(dec),)


def takes_position_alone(ra, dec):
    """Whether ra alone holds the position (a SkyCoord, or one text of both),
    so that the argument after it is the size."""
    if _is_coordinate(ra):
        return True
    return isinstance(ra, str) and dec is not None and _core.split_coordinates(ra) is not None


_magnitude = re.compile(r"-?([0-9]+\.?[0-9]*|\.[0-9]+)")


def magnitude(value, name="mag_limit"):
    if value is None:
        return None
    if isinstance(value, str):
        if not _magnitude.fullmatch(value):
            raise ValueError(f"{name}: {_quoted(value)} is not a magnitude (write 12 or 12.5)")
        return float(value)
    if _is_quantity(value):
        value = value.value if str(value.unit) == "mag" else value
    if not _is_number(value) or not math.isfinite(float(value)):
        raise ValueError(f"{name}: {_quoted(value)} is not a magnitude (write 12 or 12.5)")
    return float(value)


def choice(value, words, name, what):
    if not isinstance(value, str) or value not in words:
        raise ValueError(f"{name}: {_quoted(value)} is not {what} (choose "
                         f"{_choice_words(words)})")
    return value


def count(value, name, things, least=0):
    if value is None:
        return None
    text = value if isinstance(value, str) else None
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        number = int(value)
    elif text is not None and re.fullmatch("[0-9]+", text):
        number = int(text)
    else:
        number = None
    if number is None or number < least:
        hint = "0, 1, 2, ..." if least == 0 else "1, 2, ..."
        raise ValueError(f"{name}: {_quoted(value)} is not a number of {things} (write {hint})")
    return number


def threads(value):
    if value is None:
        return 0
    number = count(value, "threads", "threads", least=1)
    if number > 1024:
        raise ValueError(f"threads: {_quoted(value)} is more than 1024")
    return number


def columns(value, choices, name="columns", cross_match_columns=(), named=True, defaults=None):
    """The column names asked for, in order; choices are those the call can
    give, defaults those given when none are named (else every choice),
    cross_match_columns those only a cross-match gives."""
    if value is None:
        return list(choices if defaults is None else defaults)
    names = value.split(",") if isinstance(value, str) else list(value)
    chosen = []
    for given in names:
        if not isinstance(given, str):
            raise TypeError(f"{name}: {given!r} is not a column name")
        column = given.strip(" ")
        if column in cross_match_columns:
            raise ValueError(f"{name}: {_quoted(column)} is a column of a cross-match "
                             "(Catalogue.crossmatch)")
        if column == "target_name" and not named:
            raise ValueError(f"{name}: {_quoted(column)} needs name_column")
        if column not in choices:
            raise ValueError(f"{name}: {_quoted(column)} is not a column (choose from "
                             f"{', '.join(choices)})")
        if column in chosen:
            raise ValueError(f"{name}: {_quoted(column)} is named more than once")
        chosen.append(column)
    return chosen
