import Tavrik.Design

TavrikField {}
