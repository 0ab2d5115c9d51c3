import Tavrik.Design

TavrikSwitch {}
